// A citation of one block of another page: a small superscript number; hovering shows the
// cited text with a way to open the source or drop the citation. The marker is plain DOM
// (a page may hold thousands); its card is mounted the first time it opens.
import type { NodeViewRendererProps } from "@tiptap/core";
import type { NodeView } from "@tiptap/pm/view";
import { cn } from "@/lib/utils";
import { resolveLinkTarget } from "../../index/page-names";
import {
  citationOrdinalsKey,
  isCitation,
  ordinalAt,
  watchCitationOrdinals,
} from "../citation-ordinals";
import { editorPage, watchEditorPage } from "../page-context";
import { mountCitationCard, type CitationCardHost } from "./CitationCard";

const HOVER_DELAY_MS = 300;
// Time to move the pointer from the marker onto its card.
const LEAVE_DELAY_MS = 150;

export function citationView({ node, editor, view, getPos }: NodeViewRendererProps): NodeView {
  const dom = document.createElement("span");
  dom.className = "wiki-citation";
  dom.setAttribute("data-citation", "");
  const sup = document.createElement("sup");
  dom.append(sup);
  let current = node;
  let ordinal: number | null = null;
  // Whether the last reading of the cited page found the block missing.
  let gone = false;
  let open = false;
  let reads = 0;
  let timer: number | undefined;
  let card: CitationCardHost | null = null;

  const number = () => {
    const places = citationOrdinalsKey.getState(view.state);
    const pos = getPos();
    // A marker whose place cannot be found keeps the number it showed.
    const found = places && typeof pos === "number" ? ordinalAt(places, pos) : null;
    if (found !== null) ordinal = found;
    sup.textContent = String(ordinal ?? "?");
  };

  const setOpen = (next: boolean) => {
    window.clearTimeout(timer);
    if (next === open) return;
    open = next;
    if (open) reads += 1;
    draw();
  };
  const later = (next: boolean, delay: number) => {
    window.clearTimeout(timer);
    timer = window.setTimeout(() => setOpen(next), delay);
  };
  const stay = () => window.clearTimeout(timer);
  const leave = () => later(false, LEAVE_DELAY_MS);

  const onGone = (now: boolean) => {
    if (now === gone) return;
    gone = now;
    draw();
  };

  function draw() {
    const { names, fromType, root, onOpenPage } = editorPage(editor);
    const target = String(current.attrs.target ?? "");
    const blockId = String(current.attrs.blockId);
    const page = resolveLinkTarget(names, target, fromType);
    sup.title = page ? page.rel : "来源页面不存在";
    sup.className = cn(
      "cursor-default px-0.5 text-[0.7em] font-medium text-primary",
      (!page || gone) && "opacity-50",
    );
    if (!open && !card) return;
    card ??= mountCitationCard();
    card.render({
      anchor: sup,
      open,
      reads,
      root,
      page,
      target,
      blockId,
      editable: editor.isEditable,
      onClose: () => setOpen(false),
      onPointerEnter: stay,
      onPointerLeave: leave,
      onOpenSource: () => {
        setOpen(false);
        if (page) onOpenPage(page.rel, { blockId });
      },
      onDrop: () => {
        setOpen(false);
        const pos = getPos();
        if (typeof pos === "number")
          editor.commands.deleteRange({ from: pos, to: pos + current.nodeSize });
      },
      onGone,
    });
  }

  sup.addEventListener("mousedown", (event) => event.preventDefault());
  const enter = () => (open ? stay() : later(true, HOVER_DELAY_MS));
  sup.addEventListener("pointerenter", enter);
  sup.addEventListener("mouseenter", enter);
  sup.addEventListener("mouseleave", () => (open ? leave() : stay()));
  number();
  draw();
  const unwatchPage = watchEditorPage(editor, draw);
  const unwatchOrdinals = watchCitationOrdinals(view, number);

  return {
    dom,
    update(next) {
      if (next.type !== current.type || !isCitation(next)) return false;
      current = next;
      draw();
      return true;
    },
    ignoreMutation: () => true,
    destroy() {
      window.clearTimeout(timer);
      unwatchPage();
      unwatchOrdinals();
      card?.unmount();
    },
  };
}
