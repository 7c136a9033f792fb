// When the "[[" menu is open and what its query is: while the text of the block before the
// caret holds "[[", the query being everything typed after the last one (spaces too). Escape
// or a press outside the menu dismisses it for that "[[".
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";

export interface LinkTriggerState {
  // Position of the "[[" and the text typed after it.
  from: number;
  query: string;
}

interface PluginValue {
  open: LinkTriggerState | null;
  // The "[[" dismissed, followed through later changes.
  dismissed: number | null;
}

export const linkTriggerKey = new PluginKey<PluginValue>("wikiLinkSuggestion");

export interface LinkTriggerStorage {
  handleKey: ((event: KeyboardEvent) => boolean) | null;
}

function triggerAt(state: EditorState): LinkTriggerState | null {
  const { selection } = state;
  if (!selection.empty) return null;
  const $head = selection.$head;
  if (!$head.parent.isTextblock || $head.parent.type.spec.code) return null;
  const start = $head.start();
  const before = state.doc.textBetween(start, $head.pos, "\n", "\ufffc");
  const at = before.lastIndexOf("[[");
  if (at < 0) return null;
  const query = before.slice(at + 2);
  // A link or another atom after the "[[" ends it.
  if (query.includes("\ufffc")) return null;
  return { from: start + at, query };
}

export const WikiLinkSuggestion = Extension.create<Record<string, never>, LinkTriggerStorage>({
  name: "wikiLinkSuggestion",

  addStorage() {
    return { handleKey: null };
  },

  addProseMirrorPlugins() {
    const storage = this.storage;
    const editor = this.editor;
    return [
      new Plugin<PluginValue>({
        key: linkTriggerKey,
        state: {
          init: () => ({ open: null, dismissed: null }),
          apply(tr, value, _old, state) {
            const mapped = value.dismissed === null ? null : tr.mapping.mapResult(value.dismissed);
            let dismissed = mapped && !mapped.deleted ? mapped.pos : null;
            if (tr.getMeta(linkTriggerKey) === "dismiss") dismissed = value.open?.from ?? null;
            const found = editor.isEditable ? triggerAt(state) : null;
            if (found && found.from === dismissed) return { open: null, dismissed };
            // Another "[[" opens the menu and forgets the dismissed one.
            return { open: found, dismissed: found ? null : dismissed };
          },
        },
        props: {
          handleKeyDown(view, event) {
            if (!linkTriggerKey.getState(view.state)?.open) return false;
            return storage.handleKey?.(event) ?? false;
          },
        },
      }),
    ];
  },
});

export const linkTriggerOf = (state: EditorState): LinkTriggerState | null =>
  linkTriggerKey.getState(state)?.open ?? null;

export function dismissLinkTrigger(editor: {
  view: { state: EditorState; dispatch(tr: unknown): void };
}) {
  const { state } = editor.view;
  editor.view.dispatch(state.tr.setMeta(linkTriggerKey, "dismiss"));
}

export function setLinkKeyHandler(
  editor: { storage: unknown },
  handler: LinkTriggerStorage["handleKey"],
): void {
  (editor.storage as { wikiLinkSuggestion: LinkTriggerStorage }).wikiLinkSuggestion.handleKey =
    handler;
}
