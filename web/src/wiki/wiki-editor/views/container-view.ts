// A ":::" container: its children stay editable inside a box styled by its kind; an excerpt
// that names its source page and block shows where it came from: "出自《页面》 · 第 N 段",
// clickable when the page exists.
import type { NodeViewRendererProps } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import type { NodeView } from "@tiptap/pm/view";
import { parseContainerAttrs } from "../../page-markdown/container-attrs";
import { findPageByRel } from "../../index/page-names";
import { paragraphNumberOfBlock } from "../../page/block-ids";
import { editorPage, watchEditorPage, type EditorPageContext } from "../page-context";
import { readPageCached } from "../page-text-cache";
import { excerptSource } from "../provenance";

// Grid columns: "1" is one column; "2" to "4" that many from the small breakpoint on; any
// other value two.
export function gridColumns(cols: string | undefined): number {
  return cols === "1" || cols === "3" || cols === "4" ? Number(cols) : 2;
}

interface Excerpt {
  src: string;
  block: string;
}

function excerptOf(node: PmNode): Excerpt | null {
  const kind = String(node.attrs.name ?? "card");
  const source = kind === "excerpt" ? excerptSource(String(node.attrs.attrsRaw ?? "")) : null;
  return source && { src: source.rel, block: source.blockId };
}

// Draws the source line into `line`; a page text read late only lands if `live` still holds.
function drawSourceLine(
  line: HTMLElement,
  { src, block }: Excerpt,
  { names, root, onOpenPage }: EditorPageContext,
  live: () => boolean,
): void {
  const page = findPageByRel(names, src);
  const fileName = src.split("/").at(-1)!.replace(/\.md$/, "");
  const show = (status: "loading" | "ready" | "failed", number: number | null) => {
    const failed = !page || (status !== "loading" && number === null);
    line.title = !page ? "来源页面不存在" : failed ? "来源段落已删除" : page.rel;
    line.className = `mt-1 text-xs text-muted-foreground select-none ${failed ? "opacity-60" : ""}`;
    const name = document.createElement(page ? "button" : "span");
    if (page) {
      const button = name as HTMLButtonElement;
      button.type = "button";
      button.className = "text-primary hover:underline";
      button.addEventListener("mousedown", (event) => event.preventDefault());
      button.addEventListener("click", () => onOpenPage(page.rel, { blockId: block }));
    }
    name.textContent = `《${page ? page.title : fileName}》`;
    line.replaceChildren("出自", name, ...(number !== null ? [` · 第 ${number} 段`] : []));
  };
  if (!page) return show("failed", null);
  if (root === null) return show("failed", null);
  show("loading", null);
  readPageCached(root, page.rel).then(
    (text) => live() && show("ready", paragraphNumberOfBlock(text, block)),
    () => live() && show("failed", null),
  );
}

export function containerView({ node, editor }: NodeViewRendererProps): NodeView {
  const dom = document.createElement("div");
  dom.className = "wiki-container my-3";
  const body = document.createElement("div");
  body.className = "wiki-container-body";
  dom.append(body);
  let current = node;
  let line: HTMLElement | null = null;
  let drawn = "";
  let drawing = 0;

  const draw = () => {
    const kind = String(current.attrs.name ?? "card");
    dom.setAttribute("data-kind", kind);
    const attrs = parseContainerAttrs(String(current.attrs.attrsRaw ?? ""));
    if (kind === "grid") dom.setAttribute("data-cols", String(gridColumns(attrs.cols)));
    else dom.removeAttribute("data-cols");
    const excerpt = excerptOf(current);
    const context = editorPage(editor);
    const key = excerpt ? `${excerpt.src}\u0000${excerpt.block}` : "";
    if (!excerpt) {
      line?.remove();
      line = null;
    } else {
      if (!line) {
        line = document.createElement("div");
        line.contentEditable = "false";
        line.setAttribute("data-excerpt-source", "");
        dom.append(line);
      } else if (key === drawn) return;
      const mine = ++drawing;
      drawSourceLine(line, excerpt, context, () => mine === drawing);
    }
    drawn = key;
  };

  draw();
  // Only an excerpt's source line depends on the page context.
  const unwatch = watchEditorPage(editor, () => {
    drawn = "";
    if (line) draw();
  });

  return {
    dom,
    contentDOM: body,
    update(next) {
      if (next.type !== current.type) return false;
      const changed =
        next.attrs.name !== current.attrs.name || next.attrs.attrsRaw !== current.attrs.attrsRaw;
      current = next;
      if (changed) draw();
      return true;
    },
    ignoreMutation: (mutation) => mutation.type !== "selection" && !body.contains(mutation.target),
    destroy() {
      drawing += 1;
      unwatch();
    },
  };
}
