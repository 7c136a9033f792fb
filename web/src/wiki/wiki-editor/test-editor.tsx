// Test helpers: a WikiEditor rendered with a handle on its tiptap editor, and typing as the
// view receives it (text input first offered to the editor's handlers, then inserted).
import type { Editor } from "@tiptap/core";
import { act, render } from "@testing-library/react";
import { vi } from "vitest";
import { flushReportsOf } from "./change-reports";
import { openEditorRegistry, openEditorsOf } from "./open-editors";
import { WikiEditor, type WikiEditorProps } from "./WikiEditor";

export function renderEditor(props: WikiEditorProps = {}) {
  const onChange = vi.fn<(text: string) => void>();
  const rel = props.rel ?? "concepts/测试.md";
  const utils = render(<WikiEditor onChange={onChange} rel={rel} {...props} />);
  const editor = openEditorsOf(rel).at(-1) as Editor;
  return { ...utils, editor, onChange, lastText: () => onChange.mock.lastCall?.[0] };
}

// Change reports wait until they are asked for: taken here from every open editor, as the
// save of each page takes them from its editors.
export async function reported(): Promise<void> {
  await act(async () => {
    for (const rel of openEditorRegistry.keys()) flushReportsOf(rel);
  });
}

export function typeText(editor: Editor, text: string): void {
  act(() => {
    for (const ch of text) {
      const { view } = editor;
      const { from, to } = view.state.selection;
      const handled = view.someProp("handleTextInput", (f) =>
        f(view, from, to, ch, () => view.state.tr),
      );
      if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
    }
  });
}

export function pressKey(editor: Editor, key: string, init: KeyboardEventInit = {}): void {
  act(() => {
    editor.view.dom.dispatchEvent(
      new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }),
    );
  });
}

// The caret at the end of the document's text.
export function caretToEnd(editor: Editor): void {
  act(() => {
    editor.commands.focus("end");
  });
}

// Node views are drawn a moment after the editor: waits for them.
export async function renderEditorDrawn(props: WikiEditorProps = {}) {
  const rendered = renderEditor(props);
  await act(async () => {});
  return rendered;
}
