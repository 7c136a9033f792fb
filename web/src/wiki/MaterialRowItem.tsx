// One row of a topic's materials: a book opens in the reader and a page in the preview on a
// click, a press drags it, and its "…" menu reads, cites, moves or unlinks it.
import { BookOpen, FileText, MoreHorizontal } from "lucide-react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { cn } from "@/lib/utils";
import type { MaterialRow } from "./index/materials-rows";
import { MENU_TRIGGER } from "./MaterialsFolderMenus";
import type { MaterialsDrag } from "./use-materials-drag";

export interface MaterialRowItemProps {
  row: MaterialRow;
  // A page row's page is in the index, so a link to it resolves.
  inIndex: boolean;
  focused: boolean;
  disabled: boolean;
  editable: boolean;
  drag: Pick<MaterialsDrag, "startDrag" | "clicked">;
  onOpenBook(bookId: string): void;
  onOpenPage(rel: string): void;
  onInsertLink?: (target: string) => void;
  onMove(): void;
  // Only for a book the topic names itself, which it can let go of.
  onUnlink?: () => void;
}

export function MaterialRowItem({
  row,
  inIndex,
  focused,
  disabled,
  editable,
  drag,
  onOpenBook,
  onOpenPage,
  onInsertLink,
  onMove,
  onUnlink,
}: MaterialRowItemProps) {
  const missing = row.kind === "book" && !row.available;
  // A missing book goes by its id.
  const name = missing && row.kind === "book" ? row.bookId : row.title;
  const citeDisabled = !onInsertLink || disabled || (row.kind === "page" ? !inIndex : missing);
  return (
    <li className="group/row flex items-center gap-1">
      <button
        type="button"
        aria-label={row.kind === "book" ? `阅读《${name}》` : `预览：${row.title}`}
        aria-current={focused ? "true" : undefined}
        title={row.kind === "page" ? row.title : undefined}
        disabled={missing}
        data-material={row.key}
        className={cn(
          "flex min-w-0 flex-1 items-center gap-1.5 rounded-md px-1.5 py-1 text-left text-sm hover:bg-muted disabled:opacity-60",
          focused && "bg-accent text-accent-foreground",
        )}
        onPointerDown={(e) => drag.startDrag(e, row.key)}
        onClick={drag.clicked(() =>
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
          className={MENU_TRIGGER}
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
          <DropdownMenuItem disabled={!editable} onClick={onMove}>
            移动到文件夹
          </DropdownMenuItem>
          {onUnlink && (
            <DropdownMenuItem
              aria-label={`解除关联：${name}`}
              disabled={disabled}
              onClick={onUnlink}
            >
              解除关联
            </DropdownMenuItem>
          )}
        </DropdownMenuContent>
      </DropdownMenu>
    </li>
  );
}
