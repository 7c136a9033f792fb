import { describe, expect, it } from "vitest";
import { serializeTopicDocument, toTopicDocument } from "../page/topic-document";
import { joinReviewBlocks, splitReviewBlocks } from "./review-blocks";
import {
  computeReviewState,
  diffReviewBlocks,
  keepReviewChange,
  reviewChangesOf,
  settleSnapshot,
  undoReviewChange,
} from "./review-diff";

const md = (...blocks: string[]) => `${blocks.join("\n\n")}\n`;
const snap = (text: string) => ({ reviewSnapshot: text });
const changes = (snapshot: string, text: string) => reviewChangesOf(snap(snapshot), text);

describe("review blocks", () => {
  it.each([
    [
      "front matter, code, container and paragraphs",
      "---\na: 1\n---\n\n# T\n\n```js\nx\n\ny\n```\n\n:::note\n```\n:::\n```\nin\n:::\n\ntext\nmore\n\n\n",
    ],
    ["no final line break", "one\n\ntwo"],
    ["leading blank lines and CRLF", "\r\n\r\none\r\ntwo\r\n\r\n::: grid\r\n:::\r\n"],
    ["an unclosed fence and front matter", "---\nx\n\n~~~\ncode\n\n"],
    ["blank lines only", "\n \n\t\n"],
  ])("%s join back exactly", (_n, text) => {
    expect(joinReviewBlocks(splitReviewBlocks(text))).toBe(text);
  });

  it("cuts blocks by kind", () => {
    const split = splitReviewBlocks(
      "---\na: 1\n---\n\npara\n```\nx\n\ny\n```\n:::grid\n:::card\nz\n:::\n:::\nend",
    );
    expect(split.blocks.map((b) => [b.kind, b.text])).toEqual([
      ["frontmatter", "---\na: 1\n---"],
      ["paragraph", "para"],
      ["code", "```\nx\n\ny\n```"],
      ["container", ":::grid\n:::card\nz\n:::\n:::"],
      ["paragraph", "end"],
    ]);
    expect(splitReviewBlocks("x\n---\ny\n---\n").blocks[0]!.kind).toBe("paragraph");
  });

  it.each([
    [
      "a fence inside a container, which the colon line still closes",
      ":::note\n```\n:::\n```\nin\n:::\n\ntext\n",
      [
        ["container", ":::note\n```\n:::"],
        ["code", "```\nin\n:::\n\ntext"],
      ],
    ],
    [
      "a fence inside a list item",
      "- a\n  ```\n  b\n  ```\n",
      [["paragraph", "- a\n  ```\n  b\n  ```"]],
    ],
    ["colons with a space after them", "::: x\n:::\n", [["paragraph", "::: x\n:::"]]],
  ])("cuts %s where the editor does", (_n, text, blocks) => {
    const split = splitReviewBlocks(text);
    expect(split.blocks.map((b) => [b.kind, b.text])).toEqual(blocks);
    expect(joinReviewBlocks(split)).toBe(text);
  });

  it("cuts a topic document into its head and nodes", () => {
    const doc = toTopicDocument("---\nstatus: 已回答\n---\n\n# 标题\n\n段落\n");
    const split = splitReviewBlocks(serializeTopicDocument(doc));
    expect(split.blocks.map((b) => b.kind)).toEqual(["frontmatter", "tiptap", "tiptap"]);
    expect(joinReviewBlocks(split)).toBe(serializeTopicDocument(doc));
  });
});

describe("review state and changes", () => {
  it.each([
    ["no snapshot", null, "a\n", "never"],
    ["the same text", "a\n", "a\n", "clean"],
    ["block ids only", md("A", "B ^abc123", "- item ^def456"), md("A", "B", "- item"), "clean"],
    ["line endings only", "A\n\nB\n", "A\r\n\r\nB\r\n", "clean"],
    ["a changed block", md("A", "B"), md("A", "X"), "dirty"],
  ])("%s: %s", (_n, snapshot, text, state) => {
    expect(computeReviewState(snapshot === null ? null : snap(snapshot), text)).toBe(state);
  });

  it("compares a container's stored source as no change in a topic document", () => {
    const text = serializeTopicDocument(toTopicDocument(":::note\nx\n:::\n"));
    const doc = JSON.parse(text);
    doc.doc.content[0].attrs = { ...doc.doc.content[0].attrs, raw: ":::note\nx\n:::" };
    expect(computeReviewState(snap(JSON.stringify(doc)), text)).toBe("clean");
  });

  it("shows a rewritten block where it stands, and undo gives the snapshot back exactly", () => {
    const snapshot = md("A", "B", "C");
    const text = md("A", "X", "C");
    const [change, ...rest] = changes(snapshot, text);
    expect(rest).toEqual([]);
    expect(change).toMatchObject({
      kind: "rewritten",
      oldText: "B",
      newText: "X",
      anchorIndex: 1,
      snapshotIndex: 1,
      isFrontmatter: false,
    });
    expect(change!.id).toMatch(/^rewritten-[0-9a-z]+-0$/);
    const undone = undoReviewChange(text, snapshot, change!.id);
    expect(undone).toBe(snapshot);
    expect(computeReviewState(snap(snapshot), undone)).toBe("clean");
  });

  it("keeps added blocks one at a time until the snapshot is the file", () => {
    const text = md("A", "B", "D", "E");
    const added = changes(md("A", "B"), text);
    expect(added.map((c) => [c.kind, c.anchorIndex])).toEqual([
      ["added", 2],
      ["added", 3],
    ]);
    const once = keepReviewChange(md("A", "B"), text, added[0]!.id);
    expect(once).toBe(md("A", "B", "D"));
    expect(computeReviewState(snap(once), text)).toBe("dirty");
    const left = changes(once, text);
    expect(left).toHaveLength(1);
    expect(keepReviewChange(once, text, left[0]!.id)).toBe(text);
  });

  it("undoes a removal by putting the block back with a blank line before it", () => {
    const [removed] = changes(md("A", "B", "C"), md("A", "C"));
    expect(removed).toMatchObject({ kind: "removed", oldText: "B", anchorIndex: 1 });
    expect(undoReviewChange(md("A", "C"), md("A", "B", "C"), removed!.id)).toBe(md("A", "B", "C"));
  });

  it("pairs removals and additions of one region, removals first on ties", () => {
    const found = changes(md("A", "B", "C", "Z"), md("A", "X", "Z", "N"));
    expect(found.map((c) => [c.kind, c.oldText ?? null, c.newText ?? null, c.anchorIndex])).toEqual(
      [
        ["rewritten", "B", "X", 1],
        ["removed", "C", null, 2],
        ["added", null, "N", 3],
      ],
    );
    expect(found.map((c) => c.id.split("-").at(-1))).toEqual(["0", "1", "2"]);
    expect(changes(md("---\na: 1\n---", "A"), md("---\na: 2\n---", "A"))[0]!.isFrontmatter).toBe(
      true,
    );
  });

  it("keeps the first block's spacing when a block is kept in front of it or removed", () => {
    const snapshot = "\nB\n";
    const [added] = changes(snapshot, "\nA\n\nB\n");
    expect(keepReviewChange(snapshot, "\nA\n\nB\nQ\n", "nope")).toBe(snapshot);
    expect(keepReviewChange(snapshot, "\nA\n\nB\n", added!.id)).toBe("\nA\n\nB\n");
    const [removed] = changes("\nA\n\nB\n", "\nB\n");
    expect(undoReviewChange("\nB\n", "\nA\n\nB\n", removed!.id)).toBe("\nA\n\nB\n");
    expect(undoReviewChange("\nB\n", "\nA\n\nB\n", "nope")).toBe("\nB\n");
  });

  it("compares a Markdown snapshot with a topic document node by node", () => {
    const snapshot = md("---\nstatus: 未解答\n---", "# 问题", "段落");
    const converted = toTopicDocument(snapshot);
    expect(computeReviewState(snap(snapshot), serializeTopicDocument(converted))).toBe("clean");
    converted.doc.content!.push({ type: "paragraph", content: [{ type: "text", text: "新" }] });
    const text = serializeTopicDocument(converted);
    const found = changes(snapshot, text);
    expect(found).toHaveLength(1);
    expect(found[0]).toMatchObject({ kind: "added", isTiptap: true });
    expect(keepReviewChange(snapshot, text, found[0]!.id)).toBe(text);
    expect(undoReviewChange(text, snapshot, found[0]!.id)).toBe(
      serializeTopicDocument(toTopicDocument(snapshot)),
    );
  });

  it("settles the snapshot only when nothing is left between them", () => {
    expect(settleSnapshot(md("A ^abc123"), md("A"))).toBe(md("A"));
    expect(settleSnapshot(md("A"), md("B"))).toBe(md("A"));
  });

  it("finds the changes of huge pages without a huge table", () => {
    const blocks = Array.from({ length: 2500 }, (_, i) => `p${i}`);
    const rewritten = blocks.map((b, i) => (i === 1200 ? "x" : b));
    expect(changes(md(...blocks), md(...rewritten)).map((c) => [c.kind, c.anchorIndex])).toEqual([
      ["rewritten", 1200],
    ]);
    const reversed = [...blocks].reverse();
    const coarse = diffReviewBlocks(
      splitReviewBlocks(md(...blocks)),
      splitReviewBlocks(md(...reversed)),
    );
    expect(coarse.every((c) => c.kind === "rewritten")).toBe(true);
    expect(coarse).toHaveLength(2500);
    expect(computeReviewState(snap(md(...blocks)), md(...reversed))).toBe("dirty");
  });
});
