// The "资料" view of a topic's side panel: the books the topic rests on and the pages it
// links to, sorted into folders of the user's own. Every change goes to the topic's edit
// state, whose autosave writes it into the topic document.
import { ChevronDown, ChevronRight } from "lucide-react";
import { useState } from "react";
import { cn } from "@/lib/utils";
import type { WikiPage } from "./index/page-record";
import type { WikiIndex } from "./index/wiki-index";
import { dropIdOf, type BookTitle, type MaterialRow } from "./index/materials-rows";
import { emptyMaterialsTree, type MaterialsTree } from "./page/materials-tree";
import { MaterialRowItem } from "./MaterialRowItem";
import { MaterialsDialogs, type FolderDialog } from "./MaterialsDialogs";
import { FolderContent, type FolderTreeView } from "./MaterialsFolderTree";
import { MaterialsAddMenu } from "./MaterialsFolderMenus";
import { ROOT_KEY, useFolderExpansion } from "./use-folder-expansion";
import { useMaterialsDrag } from "./use-materials-drag";
import { MATERIALS_ROOT, useTopicMaterials } from "./use-topic-materials";

export interface MaterialsPanelProps {
  page: WikiPage;
  bookIds: string[];
  index: WikiIndex;
  books: readonly BookTitle[];
  materials?: MaterialsTree;
  onChangeMaterials?: (tree: MaterialsTree) => void;
  onChangeBookIds(ids: string[]): void;
  onOpenBook(bookId: string): void;
  onOpenPage(rel: string): void;
  onInsertLink?: (target: string) => void;
  onImport?: (folderId: string | null) => void;
  disabled?: boolean;
  focusedRel?: string | null;
}

export function MaterialsPanel({
  page,
  bookIds,
  index,
  books,
  materials = emptyMaterialsTree(),
  onChangeMaterials,
  onChangeBookIds,
  onOpenBook,
  onOpenPage,
  onInsertLink,
  onImport,
  disabled = false,
  focusedRel = null,
}: MaterialsPanelProps) {
  const tree = materials;
  const editable = onChangeMaterials !== undefined && !disabled;
  const { rows, titles, folderName, rowsIn } = useTopicMaterials(page, bookIds, index, books, tree);
  const expansion = useFolderExpansion(tree);
  const [dialog, setDialog] = useState<FolderDialog | null>(null);
  const change = (next: MaterialsTree, shown: string | null) => {
    onChangeMaterials?.(next);
    expansion.reveal(shown, next);
  };
  const drag = useMaterialsDrag({
    rel: page.rel,
    tree,
    rows,
    editable,
    folderName,
    onMove: change,
  });

  const addMenu = (folderId: string | null) => (
    <MaterialsAddMenu
      folderName={folderName(folderId)}
      canImport={onImport !== undefined && !disabled}
      canCreate={editable}
      onImport={() => {
        expansion.reveal(folderId);
        onImport?.(folderId);
      }}
      onCreate={() => setDialog({ kind: "create", parentId: folderId })}
    />
  );

  const rowItem = (row: MaterialRow) => (
    <MaterialRowItem
      key={row.key}
      row={row}
      inIndex={row.kind === "page" && index.byRel.has(row.rel)}
      focused={row.kind === "page" && row.rel === focusedRel}
      disabled={disabled}
      editable={editable}
      drag={drag}
      onOpenBook={onOpenBook}
      onOpenPage={onOpenPage}
      onInsertLink={onInsertLink}
      onMove={() => setDialog({ kind: "move", row })}
      onUnlink={
        row.kind === "book" && bookIds.includes(row.bookId)
          ? () => onChangeBookIds(bookIds.filter((id) => id !== row.bookId))
          : undefined
      }
    />
  );

  const view: FolderTreeView = {
    rel: page.rel,
    tree,
    titles,
    rowsIn,
    expansion,
    drag,
    editable,
    row: rowItem,
    addMenu,
    onRename: (folder) => setDialog({ kind: "rename", folder }),
    onDelete: (folder) => setDialog({ kind: "delete", folder }),
  };

  const rootDrop = dropIdOf(page.rel, null);
  const rootOpen = expansion.isOpen(ROOT_KEY);
  return (
    <div
      data-drop-id={rootDrop}
      aria-label="主题资料"
      className={cn(
        "min-h-full space-y-1 p-2",
        drag.activeDrop === rootDrop && "rounded-md bg-primary/10 ring-1 ring-primary",
      )}
    >
      <div className="flex items-center gap-1">
        <button
          type="button"
          aria-expanded={rootOpen}
          className="flex min-w-0 flex-1 items-center gap-1 rounded-md px-1 py-1 text-left text-sm font-medium hover:bg-muted"
          onClick={() => expansion.toggle(ROOT_KEY)}
        >
          {rootOpen ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
          <span className="truncate">{MATERIALS_ROOT}</span>
          <span
            aria-label={`${rows.length} 项资料`}
            className="ml-1 rounded-full bg-muted px-1.5 text-xs text-muted-foreground"
          >
            {rows.length}
          </span>
        </button>
        {addMenu(null)}
      </div>
      {rootOpen && <FolderContent folderId={null} view={view} />}
      {drag.status && (
        <p role="status" className="px-2 text-xs text-danger">
          {drag.status}
        </p>
      )}
      {drag.dragging && drag.tip && (
        <div
          className="pointer-events-none fixed z-50 rounded-md bg-popover px-2 py-1 text-xs shadow-lg ring-1 ring-foreground/10"
          style={{ left: drag.dragging.x + 12, top: drag.dragging.y + 12 }}
        >
          {drag.tip}
        </div>
      )}
      <MaterialsDialogs
        dialog={dialog}
        tree={tree}
        rows={rows}
        folderName={folderName}
        onClose={() => setDialog(null)}
        onChange={(next, shown) => {
          change(next, shown);
          setDialog(null);
        }}
      />
    </div>
  );
}
