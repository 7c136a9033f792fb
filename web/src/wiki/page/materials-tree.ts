// A topic's material folders: folders nested by parent, and where each material (a book or
// a page) is placed. Every operation returns a new tree or throws, leaving the given one.
export interface MaterialsFolder {
  id: string;
  name: string;
  parentId: string | null;
}

export interface MaterialsTree {
  folders: MaterialsFolder[];
  placements: Record<string, string | null>; // "book:<id>" or "wiki:<path>" -> folder id
}

export const emptyMaterialsTree = (): MaterialsTree => ({ folders: [], placements: {} });

const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" &&
  v !== null &&
  !Array.isArray(v) &&
  Object.getPrototypeOf(v) === Object.prototype;

export function validateMaterialsTree(tree: unknown): MaterialsTree {
  const t = tree as MaterialsTree;
  if (!isPlainObject(tree) || !Array.isArray(t.folders) || !isPlainObject(t.placements))
    throw new Error("主题资料文件夹格式不受支持");
  const ids = new Set<string>();
  for (const folder of t.folders as unknown[]) {
    const f = folder as MaterialsFolder;
    if (
      !isPlainObject(folder) ||
      typeof f.id !== "string" ||
      f.id === "" ||
      ids.has(f.id) ||
      typeof f.name !== "string" ||
      f.name.trim() === "" ||
      (f.parentId !== null && typeof f.parentId !== "string")
    )
      throw new Error("主题资料文件夹格式不受支持");
    ids.add(f.id);
  }
  const byId = new Map(t.folders.map((f) => [f.id, f]));
  for (const folder of t.folders) {
    const chain = new Set([folder.id]);
    for (let parent = folder.parentId; parent !== null;) {
      const next = byId.get(parent);
      if (!next) throw new Error("目标文件夹不存在");
      if (chain.has(parent)) throw new Error("不能将文件夹移入自身或子文件夹");
      chain.add(parent);
      parent = next.parentId;
    }
  }
  for (const folderId of Object.values(t.placements)) {
    if (folderId !== null && !(typeof folderId === "string" && ids.has(folderId)))
      throw new Error("资料所在文件夹不存在");
  }
  return t;
}

export function upsertMaterialsFolder(tree: MaterialsTree, folder: MaterialsFolder): MaterialsTree {
  const name = folder.name.trim();
  if (name === "") throw new Error("请输入文件夹名称");
  if (
    tree.folders.some(
      (f) => f.id !== folder.id && f.parentId === folder.parentId && f.name === name,
    )
  )
    throw new Error("此位置已有同名文件夹");
  const updated = { ...folder, name };
  const exists = tree.folders.some((f) => f.id === folder.id);
  const folders = exists
    ? tree.folders.map((f) => (f.id === folder.id ? updated : f))
    : [...tree.folders, updated];
  return validateMaterialsTree({ folders, placements: { ...tree.placements } });
}

export function placeMaterials(
  tree: MaterialsTree,
  keys: string[],
  folderId: string | null,
): MaterialsTree {
  if (folderId !== null && !tree.folders.some((f) => f.id === folderId))
    throw new Error("目标文件夹不存在");
  const placements = { ...tree.placements };
  for (const key of keys) placements[key] = folderId;
  return { folders: [...tree.folders], placements };
}

// Its sub-folders and materials move up to the folder's own parent.
export function removeMaterialsFolder(tree: MaterialsTree, folderId: string): MaterialsTree {
  const folder = tree.folders.find((f) => f.id === folderId);
  if (!folder) return tree;
  const folders = tree.folders
    .filter((f) => f.id !== folderId)
    .map((f) => (f.parentId === folderId ? { ...f, parentId: folder.parentId } : f));
  const placements = Object.fromEntries(
    Object.entries(tree.placements).map(([key, id]) => [
      key,
      id === folderId ? folder.parentId : id,
    ]),
  );
  return { folders, placements };
}
