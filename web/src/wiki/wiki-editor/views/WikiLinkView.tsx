// A wiki link without a block id: the page (or library book) it names, opened by a click;
// dimmed and inert when there is nothing to open.
import { NodeViewWrapper, type NodeViewProps } from "@tiptap/react";
import type { MouseEvent } from "react";
import { cn } from "@/lib/utils";
import { resolveLinkTarget } from "../../index/page-names";
import { bookIdOfTarget } from "../../page/wiki-links";
import { useEditorPage } from "../page-context";

export function WikiLinkView({ node }: NodeViewProps) {
  const { names, fromType, books, onOpenPage, onOpenBook } = useEditorPage();
  const target = String(node.attrs.target ?? "");
  const label = (node.attrs.alias as string | null) || target;
  const bookId = bookIdOfTarget(target);

  let title: string;
  let open: ((event: MouseEvent) => void) | null = null;
  if (bookId !== null && onOpenBook && (!books || books.some((b) => b.id === bookId))) {
    title = `阅读《${books?.find((b) => b.id === bookId)?.title ?? label}》原文`;
    open = () => onOpenBook(bookId);
  } else {
    const page = bookId === null ? resolveLinkTarget(names, target, fromType) : null;
    if (page) {
      title = page.rel;
      open = (event) => onOpenPage(page.rel, { background: event.metaKey || event.ctrlKey });
    } else title = bookId !== null ? "原书当前不可用" : "这个页面还不存在";
  }

  return (
    <NodeViewWrapper
      as="span"
      title={title}
      data-wiki-link-view=""
      className={cn(
        "wiki-link rounded-sm px-0.5",
        open ? "cursor-pointer text-primary hover:underline" : "text-muted-foreground",
      )}
      // A press on the link never moves the selection.
      onMouseDown={(event: MouseEvent) => event.preventDefault()}
      onClick={open ?? undefined}
    >
      {label}
    </NodeViewWrapper>
  );
}
