// The page body an editor was opened with, read once. Its blocks' sources are bound to the
// editor's first document before the first transaction, when nothing can have changed it
// yet, and every change is written against that document.
import type { Editor } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { keepPageSources, type ReadPage } from "../page-markdown/kept-sources";
import { readPageMarkdown } from "../page-markdown/markdown-parse";
import { serializeEditorDocument } from "../page-markdown/markdown-serialize";

export class EditorPageText {
  readonly read: ReadPage;
  private first: PmNode | undefined;

  constructor(body: string) {
    this.read = readPageMarkdown(body);
  }

  bindTo(editor: Editor): void {
    const bind = () => {
      editor.off("beforeTransaction", bind);
      this.first = keepPageSources(this.read, editor.state.doc);
    };
    editor.on("beforeTransaction", bind);
  }

  write(doc: PmNode): string {
    return serializeEditorDocument(doc, this.first);
  }
}
