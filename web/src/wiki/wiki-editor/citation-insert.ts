// Putting a picked citation into the editor: inline, a citation link at the end of the
// selection it was asked for; as a block, an excerpt of the paragraph in place of the
// selection, with a paragraph after it to go on writing in.
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import type { CitationMode, CitationPick } from "./CitationPicker";
import { citationLink, excerptContainer } from "./provenance";

export function insertCitation(editor: Editor, mode: CitationMode, pick: CitationPick, at: number) {
  if (editor.isDestroyed) return;
  if (mode === "inline") {
    const pos = Math.min(at, editor.state.doc.content.size);
    editor.chain().focus().insertContentAt(pos, citationLink(pick.title, pick.blockId)).run();
    return;
  }
  const excerpt = excerptContainer(pick.text, { rel: pick.rel, blockId: pick.blockId });
  editor.chain().focus().insertContent(excerpt).run();
  const { state } = editor;
  const $head = state.selection.$head;
  if ($head.depth === 0) return;
  const after = $head.after(1);
  let tr = state.tr;
  const next = tr.doc.nodeAt(after);
  if (!next || !next.isTextblock) tr = tr.insert(after, state.schema.nodes.paragraph!.create());
  tr = tr.setSelection(TextSelection.near(tr.doc.resolve(after + 1))).scrollIntoView();
  editor.view.dispatch(tr);
  editor.view.focus();
}
