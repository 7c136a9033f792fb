// A formula drawn by KaTeX; a double click in an editable editor opens its source in a
// one-line input. Plain DOM, and each distinct formula is typeset once: a page repeats many.
import type { NodeViewRendererProps } from "@tiptap/core";
import type { NodeView } from "@tiptap/pm/view";
import katex from "katex";
import "katex/dist/katex.min.css";
import { cn } from "@/lib/utils";
import { closeOnEnterOrEscape } from "../input-keys";
import { takeMathBlockOpen } from "../math-open";
import { mathRaw, mathSource } from "./math-source";

const CACHED_FORMULAS = 2000;
// KaTeX's drawing of each formula, or null where KaTeX itself failed; oldest dropped first.
const typeset = new Map<string, HTMLElement | null>();

function render(source: string, display: boolean): HTMLElement | null {
  const key = `${display ? "$$" : "$"}${source}`;
  let drawn = typeset.get(key);
  if (drawn === undefined) {
    drawn = null;
    try {
      // Errors are drawn in place; only a failure of KaTeX itself falls back to the source.
      const html = katex.renderToString(source, {
        displayMode: display,
        throwOnError: false,
        trust: false,
      });
      drawn = document.createElement("span");
      drawn.innerHTML = html;
    } catch {
      // drawn stays null
    }
    if (typeset.size >= CACHED_FORMULAS) typeset.delete(typeset.keys().next().value!);
    typeset.set(key, drawn);
  }
  return drawn && (drawn.cloneNode(true) as HTMLElement);
}

export function mathView({ node, editor, getPos }: NodeViewRendererProps): NodeView {
  const display = node.type.name === "mathBlock";
  const tag = display ? "div" : "span";
  const dom = document.createElement(tag);
  dom.className = cn(display ? "my-2 block text-center" : "inline", "wiki-math");
  dom.setAttribute("data-wiki-math", display ? "block" : "inline");
  let current = node;
  let selected = false;
  let face: HTMLElement | null = null;
  let input: HTMLInputElement | null = null;
  let destroyed = false;

  const source = () => mathSource(String(current.attrs.raw ?? ""), display);

  const showFace = () => {
    face = document.createElement(tag);
    face.title = "双击改公式";
    face.className = cn("rounded-sm", selected && "ring-2 ring-ring");
    const drawn = render(source(), display);
    if (drawn) face.append(drawn);
    else {
      const raw = document.createElement("span");
      raw.className = "font-mono text-danger";
      raw.textContent = String(current.attrs.raw ?? "");
      face.append(raw);
    }
    face.addEventListener("dblclick", openInput);
    dom.replaceChildren(face);
  };

  function openInput() {
    if (!editor.isEditable) return;
    const original = source();
    const field = document.createElement("input");
    field.value = original;
    field.spellcheck = false;
    field.className = cn(
      "rounded border border-input bg-background px-1 font-mono text-sm outline-none focus:ring-1 focus:ring-ring",
      display ? "w-full" : "min-w-[8ch]",
    );
    const fit = () => {
      if (!display) field.style.width = `${Math.max(8, field.value.length + 1)}ch`;
    };
    fit();
    field.addEventListener("input", fit);
    // Escape and then the blur of the vanishing input must not close it twice.
    let closed = false;
    const close = (save: boolean) => {
      if (closed || destroyed) return;
      closed = true;
      input = null;
      const draft = field.value;
      showFace();
      const pos = getPos();
      // Escape drops an edit of a formula, but not what was typed into an empty one (one
      // just inserted): there is nothing to go back to, and the typing would be lost.
      if ((save || original === "") && draft !== original && typeof pos === "number")
        editor.view.dispatch(
          editor.state.tr.setNodeMarkup(pos, undefined, {
            ...current.attrs,
            raw: mathRaw(draft, display),
          }),
        );
      editor.commands.focus();
    };
    field.addEventListener("keydown", (event) => closeOnEnterOrEscape(event, close));
    field.addEventListener("blur", () => close(true));
    input = field;
    face = null;
    dom.replaceChildren(field);
    // Focused once the editor's own focusing, a frame after a command, is done.
    if (field.isConnected) field.focus();
    else requestAnimationFrame(() => field.focus());
  }

  if (display && editor.isEditable && takeMathBlockOpen()) openInput();
  else showFace();

  return {
    dom,
    update(next) {
      if (next.type !== current.type) return false;
      const redraw = next.attrs.raw !== current.attrs.raw;
      current = next;
      if (redraw && !input) showFace();
      return true;
    },
    selectNode() {
      selected = true;
      face?.classList.add("ring-2", "ring-ring");
    },
    deselectNode() {
      selected = false;
      face?.classList.remove("ring-2", "ring-ring");
    },
    stopEvent: (event) => input !== null && input.contains(event.target as Node),
    ignoreMutation: () => true,
    destroy() {
      destroyed = true;
    },
  };
}
