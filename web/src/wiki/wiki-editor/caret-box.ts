// Where a box that hangs below the caret goes: at the caret's left edge, 4 px below its line.
import type { Editor } from "@tiptap/core";

export interface CaretBox {
  left: number;
  top: number;
}

export function caretBox(editor: Editor, pos = editor.state.selection.from): CaretBox {
  try {
    const c = editor.view.coordsAtPos(pos);
    return { left: c.left, top: c.bottom + 4 };
  } catch {
    const r = editor.view.dom.getBoundingClientRect();
    return { left: r.left, top: r.top };
  }
}
