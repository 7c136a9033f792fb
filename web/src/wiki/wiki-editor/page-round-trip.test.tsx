// Pages written by others, opened in the editor and saved: a page comes back byte for byte
// unless the user changed it, and an edit changes the bytes of the block it was made in
// only. Debian's documentation and the pages made here go through the page view's editor;
// the CommonMark specification's examples, many hundreds, through its schema and conversion.
import { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState } from "@tiptap/pm/state";
import { act, cleanup } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { commonMarkExamples, debianPages, handMadePages } from "../../../test/markdown-corpus";
import { keepPageSources } from "../page-markdown/kept-sources";
import { serializeEditorDocument } from "../page-markdown/markdown-serialize";
import { editorSchema } from "../page-markdown/schema";
import { joinPageText, splitPageText } from "../page/page-text";
import { flushReport } from "./change-reports";
import { EditorPageText } from "./page-text-sources";
import { renderEditor, typeText } from "./test-editor";

afterEach(cleanup);

// The text's one stretch that differs from `before`: [start, end in before, end in after].
function changedStretch(before: string, after: string): [number, number, number] {
  let start = 0;
  while (start < before.length && before[start] === after[start]) start++;
  let end = 0;
  while (
    end < before.length - start &&
    end < after.length - start &&
    before[before.length - 1 - end] === after[after.length - 1 - end]
  )
    end++;
  return [start, before.length - end, after.length - end];
}

// The ends of the paragraphs that end in text, at the top of the page and in lists, with
// the top-level block each stands in.
function paragraphEnds(doc: ProseMirrorNode): { pos: number; block: number }[] {
  const ends: { pos: number; block: number }[] = [];
  doc.forEach((top, offset, block) => {
    const visit = (node: ProseMirrorNode, pos: number) => {
      if (node.type.name === "paragraph") {
        if (node.lastChild?.isText) ends.push({ pos: pos + node.nodeSize - 1, block });
      } else if (/list|item/i.test(node.type.name))
        node.forEach((child, childOffset) => visit(child, pos + 1 + childOffset));
    };
    visit(top, offset);
  });
  return ends;
}

// Where each top-level block's source stands in the page.
function blockSpans(page: string, text: EditorPageText): [number, number][] {
  const { doc, sources } = text.read;
  const gaps = sources.get(doc)?.gaps ?? [];
  let at = splitPageText(page).head.length;
  return (doc.content ?? []).map((block, i) => {
    const start = at + (gaps[i]?.length ?? 0);
    at = start + (sources.get(block)?.text.length ?? 0);
    return [start, at];
  });
}

describe("pages written by others, through the page view's editor", () => {
  const pages = [...debianPages(), ...handMadePages];

  test.each(pages)(
    "%s: opened, typed in and the typing undone, it is saved as it was",
    (_, page) => {
      const parts = splitPageText(page);
      const { editor, lastText } = renderEditor({ body: parts.body });
      const end = paragraphEnds(editor.state.doc)[0]?.pos ?? 0;
      act(() => {
        editor.commands.setTextSelection(end);
      });
      typeText(editor, "x");
      act(() => {
        editor.commands.undo();
      });
      act(() => flushReport(editor));
      expect(joinPageText(parts, lastText()!)).toBe(page);
    },
  );

  test.each(debianPages())("%s: a word added to a paragraph goes in there alone", (_, page) => {
    const parts = splitPageText(page);
    const { editor, lastText } = renderEditor({ body: parts.body });
    const ends = paragraphEnds(editor.state.doc);
    // Some paragraphs from the start, the middle and the end of the page.
    const picked = ends.filter((_, i) => i % Math.max(1, Math.floor(ends.length / 8)) === 0);
    for (const { pos } of picked.reverse()) {
      act(() => {
        editor.commands.setTextSelection(pos);
      });
      const before = joinPageText(parts, lastText() ?? parts.body);
      typeText(editor, " word");
      act(() => flushReport(editor));
      const after = joinPageText(parts, lastText()!);
      const [start, end, endAfter] = changedStretch(before, after);
      expect([end - start, after.slice(start, endAfter)]).toEqual([0, " word"]);
    }
  });
});

describe("the CommonMark specification's examples, in the editor's schema", () => {
  test("each is saved as it was, and a word added to a paragraph changes that block only", () => {
    for (const [name, markdown] of commonMarkExamples()) {
      const parts = splitPageText(markdown);
      const text = new EditorPageText(parts.body);
      const read = ProseMirrorNode.fromJSON(editorSchema(), text.read.doc);
      keepPageSources(text.read, read);
      const written = (doc: ProseMirrorNode) =>
        joinPageText(parts, serializeEditorDocument(doc, read));
      expect(written(read), name).toBe(markdown);
      const spans = blockSpans(markdown, text);
      const state = EditorState.create({ doc: read });
      for (const { pos, block } of paragraphEnds(read)) {
        const edited = state.apply(state.tr.insert(pos, editorSchema().text(" word")));
        const after = written(edited.doc);
        const [from, to] = spans[block]!;
        // Around the block the page is as it was.
        expect(
          [after.slice(0, from), after.slice(after.length - (markdown.length - to))],
          name,
        ).toEqual([markdown.slice(0, from), markdown.slice(to)]);
        const undone = edited.apply(edited.tr.delete(pos, pos + " word".length));
        expect(written(undone.doc), `${name}, the word taken out again`).toBe(markdown);
      }
    }
  });
});
