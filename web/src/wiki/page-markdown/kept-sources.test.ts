// Blocks of a page written back after an edit: the changed one in the forms its source
// used, the others as they were read, and blocks brought side by side by an edit written
// so that neither changes how the other reads.
import { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState, type Transaction } from "@tiptap/pm/state";
import { describe, expect, test } from "vitest";
import { keepPageSources } from "./kept-sources";
import { parsePageMarkdown, readPageMarkdown } from "./markdown-parse";
import { serializeEditorDocument } from "./markdown-serialize";
import { editorSchema } from "./schema";

const schema = editorSchema();

// Where a text ends in the document.
function endOf(doc: ProseMirrorNode, text: string): number {
  let at = -1;
  doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text!.includes(text))
      at = pos + node.text!.indexOf(text) + text.length;
  });
  if (at < 0) throw new Error(`no text ${text}`);
  return at;
}

// The top-level block holding a text.
function blockOf(doc: ProseMirrorNode, text: string): { from: number; to: number } {
  const at = endOf(doc, text);
  let found = { from: 0, to: 0 };
  doc.forEach((node, offset) => {
    if (offset < at && at < offset + node.nodeSize)
      found = { from: offset, to: offset + node.nodeSize };
  });
  return found;
}

const append =
  (after: string, text: string) =>
  (state: EditorState): Transaction =>
    state.tr.insert(endOf(state.doc, after), schema.text(text));

const removeBlock =
  (holding: string) =>
  (state: EditorState): Transaction => {
    const { from, to } = blockOf(state.doc, holding);
    return state.tr.delete(from, to);
  };

function edited(page: string, edit: (state: EditorState) => Transaction): string {
  const read = readPageMarkdown(page);
  const doc = ProseMirrorNode.fromJSON(schema, read.doc);
  keepPageSources(read, doc);
  const state = EditorState.create({ doc });
  return serializeEditorDocument(state.apply(edit(state)).doc, doc);
}

describe("a changed block keeps its source's forms", () => {
  test.each([
    ["an ordered list starting at 3", "003. a\n004. b", append("b", " x"), "003. a\n004. b x"],
    ["soft line breaks", "one\ntwo\nthree", append("three", " x"), "one\ntwo\nthree x"],
    ["a backslash hard break", "a\\\nb", append("b", " x"), "a\\\nb x"],
    ["underscore emphasis", "_a_ and __b__ c", append("c", " x"), "_a_ and __b__ c x"],
    [
      "a footnote's indented continuation, read as indented code",
      "Text[^1].\n\n[^1]: Foot\n    continued",
      append("continued", " x"),
      "Text[^1].\n\n[^1]: Foot\n    continued x",
    ],
    [
      "a list's bullet, its items' places and their indentation",
      " * a\n   more\n * b",
      append("b", " x"),
      " * a\n   more\n * b x",
    ],
    [
      "a setext heading and a tilde fence",
      "Title\n=====\n\n~~~~ js\ncode\n~~~~",
      append("code", "()"),
      "Title\n=====\n\n~~~~ js\ncode()\n~~~~",
    ],
    [
      "a lazy line of a list item, where the edit is elsewhere",
      "- a\nlazy\n- b",
      append("b", " x"),
      "- a\nlazy\n- b x",
    ],
  ])("%s", (_, page, edit, expected) => {
    expect(edited(page, edit)).toBe(expected);
  });

  test("an item added at the start renumbers the items after it", () => {
    const item = schema.nodes.listItem!.create(
      null,
      schema.nodes.paragraph!.create(null, schema.text("z")),
    );
    expect(edited("1. a\n2. b", (state) => state.tr.insert(1, item))).toBe("1. z\n2. a\n3. b");
  });
});

describe("blocks brought side by side read as they did", () => {
  test.each([
    ["a list after a list of the same bullet", "- a\n\npara\n\n- b", removeBlock("para")],
    ["an ordered list after another", "1. a\n\npara\n\n1. b", removeBlock("para")],
    ["indented code after a list", "- a\n\npara\n\n    code", removeBlock("para")],
  ])("%s", (_, page, edit) => {
    const expected = parsePageMarkdown(page).content!.filter((b) => b.type !== "paragraph");
    const written = edited(page, edit);
    expect(parsePageMarkdown(written).content!.map((b) => b.type)).toEqual(
      expected.map((b) => b.type),
    );
  });

  test("two lists of different bullets stay two when either is edited", () => {
    for (const [after, expected] of [
      ["a", "* a x\n\n+ b"],
      ["b", "* a\n\n+ b x"],
    ] as const)
      expect(edited("* a\n\n+ b", append(after, " x"))).toBe(expected);
  });

  test("a fence left open at the end is closed when a block follows it", () => {
    const paragraph = schema.nodes.paragraph!.create(null, schema.text("after"));
    const written = edited("```\ncode", (state) =>
      state.tr.insert(state.doc.content.size, paragraph),
    );
    expect(written).toBe("```\ncode\n```\n\nafter");
  });
});
