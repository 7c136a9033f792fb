// The folders of a topic's materials, drawn within each other: a folder's sub-folders, then
// its rows without a book, then one group per book. Folders and groups open and close on a
// click and can be dragged; a folder is a drop target.
import { BookOpen, ChevronDown, ChevronRight, Folder } from "lucide-react";
import { cn } from "@/lib/utils";
import {
  bookGroupKey,
  dropIdOf,
  folderKey,
  missingBookTitle,
  type MaterialRow,
} from "./index/materials-rows";
import type { MaterialsFolder, MaterialsTree } from "./page/materials-tree";
import { FolderActionsMenu } from "./MaterialsFolderMenus";
import type { FolderExpansion } from "./use-folder-expansion";
import type { MaterialsDrag } from "./use-materials-drag";

// What every folder of the tree reads and does.
export interface FolderTreeView {
  // The topic's page, whose folders the drop ids name.
  rel: string;
  tree: MaterialsTree;
  titles: Map<string, string>;
  rowsIn(folderId: string | null): MaterialRow[];
  expansion: FolderExpansion;
  drag: Pick<MaterialsDrag, "startDrag" | "clicked" | "activeDrop">;
  editable: boolean;
  row(row: MaterialRow): React.ReactNode;
  addMenu(folderId: string): React.ReactNode;
  onRename(folder: MaterialsFolder): void;
  onDelete(folder: MaterialsFolder): void;
}

export function FolderContent({
  folderId,
  view,
}: {
  // null: the root.
  folderId: string | null;
  view: FolderTreeView;
}) {
  const { tree, expansion, drag } = view;
  const subFolders = tree.folders.filter((f) => f.parentId === folderId);
  const here = view.rowsIn(folderId);
  const loose = here.filter((r) => r.group === null);
  const groups = [...new Set(here.flatMap((r) => (r.group === null ? [] : [r.group])))];
  if (subFolders.length === 0 && here.length === 0)
    return folderId === null ? (
      <p className="px-2 py-2 text-xs text-muted-foreground">
        还没有资料，点击＋导入资料或新建文件夹。
      </p>
    ) : (
      <p className="px-2 py-1 text-xs text-muted-foreground">空文件夹</p>
    );
  return (
    <ul className="space-y-0.5">
      {subFolders.map((folder) => (
        <FolderItem key={folder.id} folder={folder} view={view} />
      ))}
      {loose.map(view.row)}
      {groups.map((bookId) => {
        const key = bookGroupKey(folderId, bookId);
        const title = view.titles.get(bookId) ?? missingBookTitle(bookId);
        const open = expansion.isOpen(key);
        return (
          <li key={key}>
            <button
              type="button"
              aria-label={`书籍文件夹：${title}`}
              aria-expanded={open}
              className="flex w-full items-center gap-1 rounded-md px-1 py-1 text-left text-sm font-medium hover:bg-muted"
              onPointerDown={(e) => drag.startDrag(e, key)}
              onClick={drag.clicked(() => expansion.toggle(key))}
            >
              {open ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
              <BookOpen className="size-3.5 shrink-0 text-muted-foreground" />
              <span className="truncate">{title}</span>
            </button>
            {open && (
              <ul className="ml-4 space-y-0.5">
                {here.filter((r) => r.group === bookId).map(view.row)}
              </ul>
            )}
          </li>
        );
      })}
    </ul>
  );
}

function FolderItem({ folder, view }: { folder: MaterialsFolder; view: FolderTreeView }) {
  const { expansion, drag } = view;
  const key = folderKey(folder.id);
  const open = expansion.isOpen(key);
  const dropId = dropIdOf(view.rel, folder.id);
  return (
    <li
      data-drop-id={dropId}
      className={cn(
        "rounded-md",
        drag.activeDrop === dropId && "bg-primary/10 ring-1 ring-primary",
      )}
    >
      <div className="flex items-center gap-1">
        <button
          type="button"
          aria-expanded={open}
          data-folder={folder.name}
          className="flex min-w-0 flex-1 items-center gap-1 rounded-md px-1 py-1 text-left text-sm hover:bg-muted"
          onPointerDown={(e) => drag.startDrag(e, key)}
          onClick={drag.clicked(() => expansion.toggle(key))}
        >
          {open ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
          <Folder className="size-3.5 shrink-0 text-muted-foreground" />
          <span className="truncate">{folder.name}</span>
        </button>
        {view.addMenu(folder.id)}
        <FolderActionsMenu
          folderName={folder.name}
          editable={view.editable}
          onRename={() => view.onRename(folder)}
          onDelete={() => view.onDelete(folder)}
        />
      </div>
      {open && (
        <div className="ml-4">
          <FolderContent folderId={folder.id} view={view} />
        </div>
      )}
    </li>
  );
}
