// When the "/" menu is open and what its query is. It opens when "/" is typed at the start
// of a block's text or after white space (an atom counts as white space), never inside
// code; it follows the text typed after the "/" and closes at a space, when the caret
// leaves that text, or on Escape.
import { Extension } from "@tiptap/core";
import type { ResolvedPos } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";

export interface SlashState {
  // Position of the "/" and the text typed after it.
  from: number;
  query: string;
}

type SlashMeta = { open: number } | { close: true };

export const slashMenuKey = new PluginKey<SlashState | null>("slashMenu");

export interface SlashMenuStorage {
  // Set by the open menu: takes the keys it answers and returns whether it took this one.
  handleKey: ((event: KeyboardEvent) => boolean) | null;
}

function inCode($pos: ResolvedPos): boolean {
  for (let d = $pos.depth; d > 0; d--) if ($pos.node(d).type.spec.code) return true;
  return false;
}

export function slashCanOpenAt(state: EditorState, pos: number): boolean {
  const $pos = state.doc.resolve(pos);
  if (!$pos.parent.isTextblock || inCode($pos)) return false;
  const before = $pos.nodeBefore;
  if (!before) return true;
  if (!before.isText) return true;
  return /\s$/.test(before.text!);
}

function follow(state: EditorState, from: number): SlashState | null {
  const { selection, doc } = state;
  if (!selection.empty || from >= doc.content.size) return null;
  const head = selection.from;
  const $from = doc.resolve(from);
  if (head <= from || $from.parent !== selection.$from.parent) return null;
  const text = doc.textBetween(from, head, "\n", "\ufffc");
  if (!text.startsWith("/")) return null;
  const query = text.slice(1);
  return /[\s\ufffc]/.test(query) ? null : { from, query };
}

export const SlashMenu = Extension.create<Record<string, never>, SlashMenuStorage>({
  name: "slashMenu",

  addStorage() {
    return { handleKey: null };
  },

  addProseMirrorPlugins() {
    const storage = this.storage;
    return [
      new Plugin<SlashState | null>({
        key: slashMenuKey,
        state: {
          init: () => null,
          apply(tr, value, _old, state) {
            const meta = tr.getMeta(slashMenuKey) as SlashMeta | undefined;
            if (meta && "close" in meta) return null;
            if (meta && "open" in meta) return follow(state, meta.open);
            if (!value) return null;
            return follow(state, tr.mapping.map(value.from));
          },
        },
        props: {
          handleTextInput(view, from, to, text) {
            if (text !== "/" || !view.editable || !slashCanOpenAt(view.state, from)) return false;
            const tr = view.state.tr
              .insertText(text, from, to)
              .setMeta(slashMenuKey, { open: from });
            view.dispatch(tr);
            return true;
          },
          handleKeyDown(view, event) {
            if (!slashMenuKey.getState(view.state)) return false;
            if (event.key === "Escape") {
              view.dispatch(view.state.tr.setMeta(slashMenuKey, { close: true }));
              return true;
            }
            return storage.handleKey?.(event) ?? false;
          },
        },
      }),
    ];
  },
});

// The open menu hands its key handler to the editor (null when it closes).
export function setSlashKeyHandler(
  editor: { storage: unknown },
  handler: SlashMenuStorage["handleKey"],
): void {
  (editor.storage as { slashMenu: SlashMenuStorage }).slashMenu.handleKey = handler;
}
