// An image of the page: an outside address drawn directly, a knowledge-base file read into a
// data address, or a dashed box saying why nothing can be drawn.
import type { NodeViewRendererProps } from "@tiptap/core";
import type { NodeView } from "@tiptap/pm/view";
import { readWikiImage } from "../../wiki-folder";
import { resolveImageSource } from "../image-source";
import { editorPage, watchEditorPage } from "../page-context";

const SELECTED = ["rounded-sm", "ring-2", "ring-ring"];

export function imageView({ node, editor }: NodeViewRendererProps): NodeView {
  const dom = document.createElement("span");
  dom.setAttribute("data-wiki-image", "");
  dom.className = "inline-block max-w-full align-bottom [&_img]:max-w-full";
  let current = node;
  // What is drawn now, so that a redraw for the same image reads nothing again.
  let shown = "";
  let reading = 0;

  const box = (text: string) => {
    const span = document.createElement("span");
    span.className =
      "inline-block rounded border border-dashed border-border px-2 py-1 text-xs text-muted-foreground";
    span.textContent = text;
    dom.replaceChildren(span);
  };
  const image = (src: string, alt: string, title?: string) => {
    const img = document.createElement("img");
    img.src = src;
    img.alt = alt;
    if (title !== undefined) img.title = title;
    img.draggable = false;
    dom.replaceChildren(img);
  };

  const draw = () => {
    const { rel, root } = editorPage(editor);
    const src = String(current.attrs.src ?? "");
    const alt = (current.attrs.alt as string | null) ?? "";
    const source = resolveImageSource(src, rel);
    const key = `${root ?? ""}\u0000${rel}\u0000${src}\u0000${alt}`;
    if (key === shown) return;
    shown = key;
    const unreadable = () => box(alt ? `图片无法显示：${alt}` : "图片无法显示");
    const read = ++reading;
    if (source.kind === "external") image(source.url, alt);
    else if (source.kind === "local" && root !== null) {
      box("图片加载中…");
      const path = source.path;
      readWikiImage(root, path).then(
        (url) => read === reading && (url ? image(url, alt, path) : unreadable()),
        () => read === reading && unreadable(),
      );
    } else unreadable();
  };

  draw();
  const unwatch = watchEditorPage(editor, draw);

  return {
    dom,
    update(next) {
      if (next.type !== current.type) return false;
      current = next;
      draw();
      return true;
    },
    selectNode: () => dom.classList.add(...SELECTED),
    deselectNode: () => dom.classList.remove(...SELECTED),
    ignoreMutation: () => true,
    destroy() {
      reading += 1;
      unwatch();
    },
  };
}
