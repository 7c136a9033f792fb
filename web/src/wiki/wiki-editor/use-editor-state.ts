// A view's reading of the editor's state, read again after every transaction. The reading
// must give the same value while nothing changed (a plugin's state, a position).
import type { Editor } from "@tiptap/core";
import type { EditorState } from "@tiptap/pm/state";
import { useSyncExternalStore } from "react";

export function useEditorState<T>(editor: Editor, read: (state: EditorState) => T): T {
  return useSyncExternalStore(
    (changed) => {
      editor.on("transaction", changed);
      return () => void editor.off("transaction", changed);
    },
    () => read(editor.state),
  );
}
