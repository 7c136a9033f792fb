// In automation-driven runs only: the editor's typing benchmark compares the page view's
// editor with the same tiptap editor alone, mounted here over the page without any host.
import { Editor } from "@tiptap/core";
import { registerE2e } from "@/lib/shell";
import { parsePageMarkdown } from "../page-markdown/markdown-parse";
import { editorExtensions } from "../page-markdown/extensions";
import { splitPageText } from "../page/page-text";

let bare: { editor: Editor; element: HTMLElement } | null = null;

function mountBareEditor(text: string): void {
  unmountBareEditor();
  const element = document.createElement("div");
  element.setAttribute("data-bare-editor", "");
  element.style.cssText = "position:fixed;inset:0;z-index:100;overflow:auto;background:#fff";
  document.body.append(element);
  const editor = new Editor({
    element,
    extensions: editorExtensions,
    content: parsePageMarkdown(splitPageText(text).body),
  });
  bare = { editor, element };
}

function unmountBareEditor(): void {
  bare?.editor.destroy();
  bare?.element.remove();
  bare = null;
}

export function registerWikiEditorE2e(): void {
  registerE2e({ mountBareEditor, unmountBareEditor });
}
