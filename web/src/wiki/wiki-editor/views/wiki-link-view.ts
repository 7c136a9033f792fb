// A wiki link without a block id: the page (or library book) it names, opened by a click;
// dimmed and inert when there is nothing to open. Drawn as plain DOM: a page holds thousands.
import type { NodeViewRendererProps } from "@tiptap/core";
import type { NodeView } from "@tiptap/pm/view";
import { cn } from "@/lib/utils";
import { resolveLinkTarget } from "../../index/page-names";
import { bookIdOfTarget } from "../../page/wiki-links";
import { isCitation } from "../citation-ordinals";
import { editorPage, watchEditorPage } from "../page-context";

export function wikiLinkView({ node, editor }: NodeViewRendererProps): NodeView {
  const dom = document.createElement("span");
  dom.setAttribute("data-wiki-link-view", "");
  let current = node;
  let open: ((event: MouseEvent) => void) | null = null;

  const draw = () => {
    const { names, fromType, books, onOpenPage, onOpenBook } = editorPage(editor);
    const target = String(current.attrs.target ?? "");
    const label = (current.attrs.alias as string | null) || target;
    const bookId = bookIdOfTarget(target);
    let title: string;
    open = null;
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
    if (dom.textContent !== label) dom.textContent = label;
    dom.title = title;
    dom.className = cn(
      "wiki-link rounded-sm px-0.5",
      open ? "cursor-pointer text-primary hover:underline" : "text-muted-foreground",
    );
  };

  // A press on the link never moves the selection.
  dom.addEventListener("mousedown", (event) => event.preventDefault());
  dom.addEventListener("click", (event) => open?.(event));
  draw();
  const unwatch = watchEditorPage(editor, draw);

  return {
    dom,
    update(next) {
      if (next.type !== current.type || isCitation(next)) return false;
      current = next;
      draw();
      return true;
    },
    ignoreMutation: () => true,
    destroy: unwatch,
  };
}
