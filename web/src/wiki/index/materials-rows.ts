// The materials of a topic as its panel lists them: a row per book the topic names and per
// page it links to, each grouped under the book it belongs to, and where each row sits in
// the topic's folders. Also the moves a drop asks for.
import { placeMaterials, upsertMaterialsFolder, type MaterialsTree } from "../page/materials-tree";
import { bookIdsOfTargets } from "../page/wiki-links";
import { resolveLinkTarget, type PageNameMap } from "./page-names";
import type { WikiPage } from "./page-record";
import { relatedPagesOfBook } from "./queries";
import type { WikiIndex } from "./wiki-index";

export interface BookTitle {
  id: string;
  title: string;
}

export type MaterialRow =
  | { kind: "book"; key: string; bookId: string; group: string; title: string; available: boolean }
  | { kind: "page"; key: string; rel: string; group: string | null; title: string };

export const missingBookTitle = (bookId: string) => `原书已不可用（${bookId}）`;

export function materialRows(
  page: WikiPage,
  bookIds: readonly string[],
  index: WikiIndex,
  names: PageNameMap<WikiPage>,
  library: readonly BookTitle[],
): MaterialRow[] {
  const titles = new Map(library.map((b) => [b.id, b.title]));
  const topicBooks = [...new Set([...bookIds, ...bookIdsOfTargets(page.linkNames)])];
  const rows: MaterialRow[] = topicBooks.map((bookId) => ({
    kind: "book",
    key: `book:${bookId}`,
    bookId,
    group: bookId,
    title: titles.get(bookId) ?? missingBookTitle(bookId),
    available: titles.has(bookId),
  }));

  // The book the topic's own link to a page names, first link per page.
  const linkedBook = new Map<string, string>();
  for (const [target, bookId] of Object.entries(page.referenceBooks)) {
    const linked = resolveLinkTarget(names, target, page.type);
    if (linked && !linkedBook.has(linked.rel)) linkedBook.set(linked.rel, bookId);
  }
  // Then the library's books whose knowledge holds the page, this topic's books first.
  const candidates = [...topicBooks, ...library.map((b) => b.id)].filter(
    (id, i, all) => titles.has(id) && all.indexOf(id) === i,
  );
  const related = new Map<string, Set<string>>();
  const relatedOf = (bookId: string) => {
    let set = related.get(bookId);
    if (!set) {
      set = new Set(relatedPagesOfBook(index, bookId).flatMap((g) => g.pages.map((p) => p.rel)));
      related.set(bookId, set);
    }
    return set;
  };
  const groupOf = (linked: WikiPage) =>
    linkedBook.get(linked.rel) ??
    candidates.find((bookId) => relatedOf(bookId).has(linked.rel)) ??
    linked.bookId ??
    null;

  const seen = new Set<string>();
  for (const rel of page.outLinks) {
    const linked = index.byRel.get(rel);
    if (!linked || rel === page.rel || seen.has(rel)) continue;
    seen.add(rel);
    rows.push({
      kind: "page",
      key: `wiki:${rel}`,
      rel,
      group: groupOf(linked),
      title: linked.title,
    });
  }
  return rows;
}

// The folder a row sits in: its own placement, else its book's, else the root; a folder
// that no longer exists counts as the root.
export function folderOfRow(tree: MaterialsTree, row: MaterialRow): string | null {
  const placed = Object.hasOwn(tree.placements, row.key)
    ? (tree.placements[row.key] ?? null)
    : row.group !== null && Object.hasOwn(tree.placements, `book:${row.group}`)
      ? (tree.placements[`book:${row.group}`] ?? null)
      : null;
  return placed !== null && tree.folders.some((f) => f.id === placed) ? placed : null;
}

export const folderKey = (id: string) => `folder:${id}`;
export const bookGroupKey = (parent: string | null, bookId: string) =>
  `book-group:${encodeURIComponent(parent ?? "")}:${encodeURIComponent(bookId)}`;
export const dropIdOf = (rel: string, folderId: string | null) =>
  `topic-material:${rel}:${folderId ?? ""}`;

// The destination a drop id of this topic names ("" being the root), or undefined.
export function dropFolder(rel: string, dropId: string): string | null | undefined {
  const prefix = `topic-material:${rel}:`;
  if (!dropId.startsWith(prefix)) return undefined;
  const id = dropId.slice(prefix.length);
  return id === "" ? null : id;
}

// The rows a row carries along when it moves: a book row takes the rows of its group that
// sit with it.
function movingWith(tree: MaterialsTree, rows: MaterialRow[], row: MaterialRow): MaterialRow[] {
  if (row.kind !== "book") return [row];
  const folder = folderOfRow(tree, row);
  return rows.filter(
    (r) => r === row || (r.group === row.bookId && folderOfRow(tree, r) === folder),
  );
}

export function moveRow(
  tree: MaterialsTree,
  rows: MaterialRow[],
  row: MaterialRow,
  destination: string | null,
): MaterialsTree {
  return placeMaterials(
    tree,
    movingWith(tree, rows, row).map((r) => r.key),
    destination,
  );
}

export type DropMove = { tree: MaterialsTree } | { error: string } | null;

// What dropping the dragged key on the destination does: a new tree, a refusal, or nothing.
export function dropMove(
  tree: MaterialsTree,
  rows: MaterialRow[],
  key: string,
  destination: string | null,
): DropMove {
  try {
    const group = /^book-group:([^:]*):(.*)$/.exec(key);
    if (group) {
      const parent = decodeURIComponent(group[1]!) || null;
      const bookId = decodeURIComponent(group[2]!);
      const members = rows.filter((r) => r.group === bookId && folderOfRow(tree, r) === parent);
      if (members.length === 0 || members.every((r) => folderOfRow(tree, r) === destination))
        return null;
      return {
        tree: placeMaterials(
          tree,
          members.map((r) => r.key),
          destination,
        ),
      };
    }
    if (key.startsWith("folder:")) {
      const folder = tree.folders.find((f) => f.id === key.slice("folder:".length));
      if (!folder || folder.parentId === destination) return null;
      return { tree: upsertMaterialsFolder(tree, { ...folder, parentId: destination }) };
    }
    const row = rows.find((r) => r.key === key);
    if (!row || folderOfRow(tree, row) === destination) return null;
    return { tree: moveRow(tree, rows, row, destination) };
  } catch (e) {
    return { error: e instanceof Error && e.message ? e.message : "无法移动" };
  }
}
