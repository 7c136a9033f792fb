// Pages read into the editor document and written back unchanged come back byte for byte:
// whole pages (front matter, body and the white space that ends them) through the page
// split, and single bodies through the converter alone.
import { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState } from "@tiptap/pm/state";
import { describe, expect, test } from "vitest";
import { handMadePages as pages } from "../../../test/markdown-corpus";
import type { DocNode } from "../page-markdown/document";
import { parsePageMarkdown } from "../page-markdown/markdown-parse";
import {
  serializeEditorDocument,
  serializePageMarkdown,
} from "../page-markdown/markdown-serialize";
import { editorSchema } from "../page-markdown/schema";
import { joinPageText, splitPageText } from "./page-text";

const roundTrip = (page: string) => {
  const parts = splitPageText(page);
  return joinPageText(parts, serializePageMarkdown(parsePageMarkdown(parts.body)));
};

describe("pages come back byte for byte", () => {
  test.each(pages)("%s", (_, page) => {
    expect(roundTrip(page)).toBe(page);
  });
});

// The converter alone: bodies without the white space that ends a page.
const bodies = [
  "[[A|B]] [[A#^ab12cd]] [[A#^AB12]] [[A#^abc]]",
  "$x^2$ and $5 and $6",
  "$$a$$ b",
  ":::note\nx\n:::",
  ":::warning\nx\n:::",
  ":::note title\nx\n:::",
  ":::note\nnever closed",
  "text ^ab12cd",
  "- item ^ab12cd",
  "> quote ^ab12cd",
  ":::note\ninside ^ab12cd\n:::",
  "## Title ^x1y2",
  "|a|b|\n|-|-|\n|1|2|",
  "a\n\n\n\nb",
  "a\n\n\n\n&nbsp;\n\n&nbsp;\n\nb",
  "![alt](x.png)",
  "*a **b** c*",
  "***x*** and **a *b***",
];

test.each(bodies)("body %j comes back unchanged", (body) => {
  expect(serializePageMarkdown(parsePageMarkdown(body))).toBe(body);
});

// The editor writes its document block by block, keeping each block's text with its node:
// the text must be the whole document's, also after edits that keep some nodes and replace
// others.
describe("the editor's document written block by block", () => {
  const schema = editorSchema();
  const written = (doc: ProseMirrorNode) => {
    expect(serializeEditorDocument(doc)).toBe(serializePageMarkdown(doc.toJSON() as DocNode));
  };

  test.each([...pages.map(([, page]) => splitPageText(page).body), ...bodies])("%j", (body) => {
    const doc = ProseMirrorNode.fromJSON(schema, parsePageMarkdown(body));
    written(doc);
    written(doc);
  });

  test("an edit next to empty paragraphs and an emptied page", () => {
    const p = (text?: string): DocNode =>
      text ? { type: "paragraph", content: [{ type: "text", text }] } : { type: "paragraph" };
    let state = EditorState.create({
      doc: ProseMirrorNode.fromJSON(schema, { type: "doc", content: [p("x"), p(), p(), p("y")] }),
    });
    const steps = [
      // The first paragraph emptied: the kept empty one after it becomes the second of two.
      (s: EditorState) => s.tr.delete(1, 2),
      (s: EditorState) => s.tr.insertText("z", 1),
      (s: EditorState) => s.tr.insertText("  ", s.doc.content.size - 1),
      (s: EditorState) => s.tr.delete(0, s.doc.content.size),
    ];
    written(state.doc);
    for (const step of steps) {
      state = state.apply(step(state));
      written(state.doc);
    }
    expect(serializeEditorDocument(state.doc)).toBe("");
  });
});
