// The "资料" view of a topic's side panel: the books the topic rests on and the pages it
// links to, sorted into folders of the user's own. Every change goes to the topic's edit
// state, whose autosave writes it into the topic document.
import {
  BookOpen,
  ChevronDown,
  ChevronRight,
  FileText,
  Folder,
  MoreHorizontal,
  Plus,
} from "lucide-react";
import { useMemo, useRef, useState, type FormEvent, type PointerEvent } from "react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/dialog";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { Input } from "@/components/ui/input";
import { errorText } from "@/lib/error-text";
import { cn } from "@/lib/utils";
import { buildPageNameMap } from "./index/page-names";
import type { WikiPage } from "./index/page-record";
import type { WikiIndex } from "./index/wiki-index";
import {
  bookGroupKey,
  dropFolder,
  dropIdOf,
  dropMove,
  folderKey,
  folderOfRow,
  materialRows,
  missingBookTitle,
  moveRow,
  type BookTitle,
  type MaterialRow,
} from "./index/materials-rows";
import {
  emptyMaterialsTree,
  removeMaterialsFolder,
  upsertMaterialsFolder,
  type MaterialsFolder,
  type MaterialsTree,
} from "./page/materials-tree";
import { usePointerDrag } from "./pointer-drag";

export const MATERIALS_ROOT = "主题资料";
const DRAG_TIP = "拖到文件夹移入，拖到“主题资料”移回根目录";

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

type FolderDialog =
  | { kind: "create"; parentId: string | null }
  | { kind: "rename"; folder: MaterialsFolder }
  | { kind: "delete"; folder: MaterialsFolder }
  | { kind: "move"; row: MaterialRow };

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
  const names = useMemo(() => buildPageNameMap(index), [index]);
  const rows = useMemo(
    () => materialRows(page, bookIds, index, names, books),
    [page, bookIds, index, names, books],
  );
  const titles = new Map(books.map((b) => [b.id, b.title]));
  const folderName = (id: string | null) =>
    id === null ? MATERIALS_ROOT : (tree.folders.find((f) => f.id === id)?.name ?? MATERIALS_ROOT);

  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [dialog, setDialog] = useState<FolderDialog | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const toggle = (key: string) =>
    setCollapsed((c) => {
      const next = new Set(c);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  // A folder that receives something is opened, with every folder above it.
  const reveal = (folderId: string | null, within: MaterialsTree = tree) => {
    setCollapsed((c) => {
      const next = new Set(c);
      next.delete("root");
      for (let id = folderId; id !== null;) {
        next.delete(folderKey(id));
        id = within.folders.find((f) => f.id === id)?.parentId ?? null;
      }
      return next;
    });
  };
  const change = (next: MaterialsTree, shown: string | null) => {
    onChangeMaterials?.(next);
    reveal(shown, next);
  };

  const drag = usePointerDrag({
    onDragStart: () => setStatus(null),
    onDrop: (dropId, key) => {
      const destination = dropFolder(page.rel, dropId);
      if (destination === undefined || !editable) return;
      const move = dropMove(tree, rows, key, destination);
      if (!move) return;
      if ("error" in move) setStatus(move.error || "无法移动");
      else change(move.tree, destination);
    },
  });
  const startDrag = (event: PointerEvent, key: string) => {
    if (editable) drag.startDrag(event, key);
  };
  const clicked = (then: () => void) => () => {
    if (!drag.wasDragged()) then();
  };

  // The tip that follows the pointer and the target a drop would move into.
  let tip: string | null = null;
  let activeDrop: string | null = null;
  if (drag.dragging) {
    const destination =
      drag.hoverDropId === null ? undefined : dropFolder(page.rel, drag.hoverDropId);
    if (destination === undefined) tip = DRAG_TIP;
    else {
      const move = dropMove(tree, rows, drag.dragging.key, destination);
      if (!move) tip = "已在此目录";
      else if ("error" in move) tip = move.error || "无法移动";
      else {
        tip = `移入“${folderName(destination)}”`;
        activeDrop = drag.hoverDropId;
      }
    }
  }

  const rowsIn = (folderId: string | null) => rows.filter((r) => folderOfRow(tree, r) === folderId);

  const addMenu = (folderId: string | null) => (
    <DropdownMenu>
      <DropdownMenuTrigger
        aria-label={`添加到${folderName(folderId)}`}
        title="添加"
        className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
        onPointerDown={(e) => e.stopPropagation()}
      >
        <Plus className="size-3.5" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-36">
        <DropdownMenuItem
          disabled={!onImport || disabled}
          onClick={() => {
            reveal(folderId);
            onImport?.(folderId);
          }}
        >
          导入资料
        </DropdownMenuItem>
        <DropdownMenuItem
          disabled={!editable}
          onClick={() => setDialog({ kind: "create", parentId: folderId })}
        >
          新建文件夹
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );

  const rowView = (row: MaterialRow) => {
    const missing = row.kind === "book" && !row.available;
    const name = missing && row.kind === "book" ? row.bookId : row.title;
    const inIndex = row.kind === "page" && index.byRel.has(row.rel);
    const citeDisabled = !onInsertLink || disabled || (row.kind === "page" ? !inIndex : missing);
    return (
      <li key={row.key} className="group/row flex items-center gap-1">
        <button
          type="button"
          aria-label={row.kind === "book" ? `阅读《${name}》` : `预览：${row.title}`}
          aria-current={row.kind === "page" && row.rel === focusedRel ? "true" : undefined}
          title={row.kind === "page" ? row.title : undefined}
          disabled={missing}
          data-material={row.key}
          className={cn(
            "flex min-w-0 flex-1 items-center gap-1.5 rounded-md px-1.5 py-1 text-left text-sm hover:bg-muted disabled:opacity-60",
            row.kind === "page" && row.rel === focusedRel && "bg-accent text-accent-foreground",
          )}
          onPointerDown={(e) => startDrag(e, row.key)}
          onClick={clicked(() =>
            row.kind === "book" ? onOpenBook(row.bookId) : onOpenPage(row.rel),
          )}
        >
          {row.kind === "book" ? (
            <BookOpen className="size-3.5 shrink-0 text-muted-foreground" />
          ) : (
            <FileText className="size-3.5 shrink-0 text-muted-foreground" />
          )}
          <span className="truncate">{row.kind === "book" ? "原书" : row.title}</span>
        </button>
        <DropdownMenu>
          <DropdownMenuTrigger
            aria-label={`资料操作：${name}`}
            title="更多操作"
            className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <MoreHorizontal className="size-3.5" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="w-40">
            {row.kind === "book" && (
              <DropdownMenuItem
                aria-label={
                  missing ? `原书已不在资料库（${row.bookId}）` : `阅读《${row.title}》原文`
                }
                disabled={missing}
                onClick={() => onOpenBook(row.bookId)}
              >
                阅读原文
              </DropdownMenuItem>
            )}
            <DropdownMenuItem
              aria-label={`插入引用：${name}`}
              disabled={citeDisabled}
              onClick={() => onInsertLink?.(row.kind === "book" ? `book:${row.bookId}` : row.rel)}
            >
              引用到文章
            </DropdownMenuItem>
            <DropdownMenuItem disabled={!editable} onClick={() => setDialog({ kind: "move", row })}>
              移动到文件夹
            </DropdownMenuItem>
            {row.kind === "book" && bookIds.includes(row.bookId) && (
              <DropdownMenuItem
                aria-label={`解除关联：${name}`}
                disabled={disabled}
                onClick={() => onChangeBookIds(bookIds.filter((id) => id !== row.bookId))}
              >
                解除关联
              </DropdownMenuItem>
            )}
          </DropdownMenuContent>
        </DropdownMenu>
      </li>
    );
  };

  // A folder's sub-folders, then its rows without a book, then one group per book.
  const folderContent = (folderId: string | null) => {
    const subFolders = tree.folders.filter((f) => f.parentId === folderId);
    const here = rowsIn(folderId);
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
        {subFolders.map((folder) => folderView(folder))}
        {loose.map(rowView)}
        {groups.map((bookId) => {
          const key = bookGroupKey(folderId, bookId);
          const title = titles.get(bookId) ?? missingBookTitle(bookId);
          const open = !collapsed.has(key);
          return (
            <li key={key}>
              <button
                type="button"
                aria-label={`书籍文件夹：${title}`}
                aria-expanded={open}
                className="flex w-full items-center gap-1 rounded-md px-1 py-1 text-left text-sm font-medium hover:bg-muted"
                onPointerDown={(e) => startDrag(e, key)}
                onClick={clicked(() => toggle(key))}
              >
                {open ? (
                  <ChevronDown className="size-3.5" />
                ) : (
                  <ChevronRight className="size-3.5" />
                )}
                <BookOpen className="size-3.5 shrink-0 text-muted-foreground" />
                <span className="truncate">{title}</span>
              </button>
              {open && (
                <ul className="ml-4 space-y-0.5">
                  {here.filter((r) => r.group === bookId).map(rowView)}
                </ul>
              )}
            </li>
          );
        })}
      </ul>
    );
  };

  const folderView = (folder: MaterialsFolder) => {
    const key = folderKey(folder.id);
    const open = !collapsed.has(key);
    const dropId = dropIdOf(page.rel, folder.id);
    return (
      <li
        key={folder.id}
        data-drop-id={dropId}
        className={cn("rounded-md", activeDrop === dropId && "bg-primary/10 ring-1 ring-primary")}
      >
        <div className="flex items-center gap-1">
          <button
            type="button"
            aria-expanded={open}
            data-folder={folder.name}
            className="flex min-w-0 flex-1 items-center gap-1 rounded-md px-1 py-1 text-left text-sm hover:bg-muted"
            onPointerDown={(e) => startDrag(e, key)}
            onClick={clicked(() => toggle(key))}
          >
            {open ? <ChevronDown className="size-3.5" /> : <ChevronRight className="size-3.5" />}
            <Folder className="size-3.5 shrink-0 text-muted-foreground" />
            <span className="truncate">{folder.name}</span>
          </button>
          {addMenu(folder.id)}
          <DropdownMenu>
            <DropdownMenuTrigger
              aria-label={`文件夹操作：${folder.name}`}
              title="更多操作"
              className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
            >
              <MoreHorizontal className="size-3.5" />
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end" className="w-36">
              <DropdownMenuItem
                disabled={!editable}
                onClick={() => setDialog({ kind: "rename", folder })}
              >
                重命名
              </DropdownMenuItem>
              <DropdownMenuItem
                variant="destructive"
                disabled={!editable}
                onClick={() => setDialog({ kind: "delete", folder })}
              >
                删除文件夹
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
        {open && <div className="ml-4">{folderContent(folder.id)}</div>}
      </li>
    );
  };

  const rootDrop = dropIdOf(page.rel, null);
  const rootOpen = !collapsed.has("root");
  return (
    <div
      data-drop-id={rootDrop}
      aria-label="主题资料"
      className={cn(
        "min-h-full space-y-1 p-2",
        activeDrop === rootDrop && "rounded-md bg-primary/10 ring-1 ring-primary",
      )}
    >
      <div className="flex items-center gap-1">
        <button
          type="button"
          aria-expanded={rootOpen}
          className="flex min-w-0 flex-1 items-center gap-1 rounded-md px-1 py-1 text-left text-sm font-medium hover:bg-muted"
          onClick={() => toggle("root")}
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
      {rootOpen && folderContent(null)}
      {status && (
        <p role="status" className="px-2 text-xs text-danger">
          {status}
        </p>
      )}
      {drag.dragging && tip && (
        <div
          className="pointer-events-none fixed z-50 rounded-md bg-popover px-2 py-1 text-xs shadow-lg ring-1 ring-foreground/10"
          style={{ left: drag.dragging.x + 12, top: drag.dragging.y + 12 }}
        >
          {tip}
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

function MaterialsDialogs({
  dialog,
  tree,
  rows,
  folderName,
  onClose,
  onChange,
}: {
  dialog: FolderDialog | null;
  tree: MaterialsTree;
  rows: MaterialRow[];
  folderName(id: string | null): string;
  onClose(): void;
  onChange(tree: MaterialsTree, shown: string | null): void;
}) {
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [shown, setShown] = useState<FolderDialog | null>(null);
  const input = useRef<HTMLInputElement>(null);
  // Each opening starts afresh; the last content stays while the dialog closes.
  if (dialog !== null && dialog !== shown) {
    setShown(dialog);
    setName(dialog.kind === "rename" ? dialog.folder.name : "");
    setError(null);
  }
  const current = dialog ?? shown;
  const run = (make: () => MaterialsTree, reveal: string | null) => {
    try {
      onChange(make(), reveal);
    } catch (e) {
      setError(errorText(e) || "无法保存文件夹");
    }
  };
  const open = dialog !== null;
  const onOpenChange = (next: boolean) => !next && onClose();

  if (current?.kind === "create" || current?.kind === "rename") {
    const parentId = current.kind === "create" ? current.parentId : current.folder.parentId;
    const submit = (event: FormEvent) => {
      event.preventDefault();
      if (name.trim() === "") return;
      const folder =
        current.kind === "create"
          ? { id: crypto.randomUUID(), name, parentId }
          : { ...current.folder, name };
      run(() => upsertMaterialsFolder(tree, folder), parentId);
    };
    return (
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent initialFocus={input}>
          <form className="grid gap-4" onSubmit={submit}>
            <DialogHeader>
              <DialogTitle>{current.kind === "create" ? "新建文件夹" : "重命名文件夹"}</DialogTitle>
              <DialogDescription>位置：{folderName(parentId)}</DialogDescription>
            </DialogHeader>
            <Input
              ref={input}
              value={name}
              aria-label="文件夹名称"
              placeholder="文件夹名称"
              onChange={(e) => {
                setName(e.target.value);
                setError(null);
              }}
            />
            {error && <p className="text-xs text-danger">{error}</p>}
            <DialogFooter>
              <Button type="button" variant="outline" onClick={onClose}>
                取消
              </Button>
              <Button type="submit" disabled={name.trim() === ""}>
                保存
              </Button>
            </DialogFooter>
          </form>
        </DialogContent>
      </Dialog>
    );
  }
  if (current?.kind === "delete") {
    const { folder } = current;
    return (
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>删除文件夹</DialogTitle>
            <DialogDescription>
              删除“{folder.name}”后，里面的资料和子文件夹会移到上一层。资料库中的原文件会保留。
            </DialogDescription>
          </DialogHeader>
          {error && <p className="text-xs text-danger">{error}</p>}
          <DialogFooter>
            <Button type="button" variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button
              type="button"
              variant="destructive"
              onClick={() => run(() => removeMaterialsFolder(tree, folder.id), folder.parentId)}
            >
              删除文件夹
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    );
  }
  if (current?.kind === "move") {
    const { row } = current;
    const here = folderOfRow(tree, row);
    const label = (folder: MaterialsFolder) =>
      folder.parentId === null ? folder.name : `${folderName(folder.parentId)} / ${folder.name}`;
    const destinations: { id: string | null; label: string }[] = [
      { id: null, label: MATERIALS_ROOT },
      ...tree.folders.map((f) => ({ id: f.id, label: label(f) })),
    ];
    return (
      <Dialog open={open} onOpenChange={onOpenChange}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>移动资料</DialogTitle>
            <DialogDescription>选择“{row.title}”的存放位置。</DialogDescription>
          </DialogHeader>
          <div className="grid max-h-72 gap-1 overflow-y-auto">
            {destinations.map((d) => (
              <Button
                key={d.id ?? ""}
                variant="ghost"
                className="justify-start"
                disabled={d.id === here}
                onClick={() => run(() => moveRow(tree, rows, row, d.id), d.id)}
              >
                <Folder />
                {d.label}
              </Button>
            ))}
          </div>
          {error && <p className="text-xs text-danger">{error}</p>}
        </DialogContent>
      </Dialog>
    );
  }
  return null;
}
