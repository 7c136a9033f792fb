import { Node as PmNode } from "@tiptap/pm/model";
import { describe, expect, it } from "vitest";
import { editorSchema } from "../page-markdown/schema";
import {
  blockAt,
  blocksInBand,
  blockTop,
  covers,
  estimatedHeight,
  hiddenBlocksRule,
  spacerHeights,
  unionRanges,
  type BlockRange,
} from "./block-window-layout";

const r = (from: number, to: number): BlockRange => ({ from, to });

describe("unions of block ranges", () => {
  it.each([
    [
      "overlapping and touching ranges join",
      [r(5, 8), r(0, 2), r(2, 3), r(7, 10)],
      [r(0, 3), r(5, 10)],
    ],
    ["ranges are clipped to the page", [r(-2, 1), r(9, 14)], [r(0, 1), r(9, 10)]],
    ["empty ranges vanish", [r(4, 4), r(6, 5)], []],
  ])("%s", (_name, ranges, union) => {
    expect(unionRanges(ranges, 10)).toEqual(union);
  });

  it("tells whether a range lies wholly inside one of them", () => {
    const shown = [r(0, 3), r(5, 10)];
    expect(covers(shown, r(5, 9))).toBe(true);
    expect(covers(shown, r(2, 6))).toBe(false);
    expect(covers(shown, r(4, 4))).toBe(true);
  });
});

describe("the blocks a band of the page meets", () => {
  const heights = [100, 50, 50, 200, 100];
  it.each([
    ["a band inside one block", 10, 20, r(0, 1)],
    ["a band across block edges", 120, 260, r(1, 4)],
    ["a band ending on an edge leaves the next block out", 0, 150, r(0, 2)],
    ["a band above the page meets the first block", -500, -100, r(0, 1)],
    ["a band past the end meets the last block", 900, 1200, r(4, 5)],
  ])("%s", (_name, top, bottom, range) => {
    expect(blocksInBand(heights, top, bottom)).toEqual(range);
  });

  it("gives each spacer the undrawn blocks before its stretch", () => {
    expect(spacerHeights([r(0, 1), r(3, 4)], heights)).toEqual([0, 100]);
  });
});

describe("the block at a point of the screen", () => {
  // Block 0 drawn at 0, blocks 1–3 in a spacer from 100 to 400, block 4 drawn at 400.
  const heights = [100, 100, 300, 200, 100];
  const pieces = [
    { top: 0, from: 0, to: 1 },
    { top: 100, from: 1, to: 4 },
    { top: 400, from: 4, to: 5 },
  ];
  it.each([
    ["in a drawn block", 50, 0],
    ["at the top of a spacer", 100, 1],
    // The spacer is 300 px for 600 px of blocks: each pixel stands for two.
    ["inside a spacer, by the blocks' share of it", 200, 2],
    ["near a spacer's end", 350, 3],
    ["in the last drawn block", 450, 4],
    ["above everything", -20, 0],
    ["below everything", 900, 4],
  ])("%s", (_name, y, index) => {
    expect(blockAt(pieces, 500, heights, y)).toBe(index);
  });

  it.each([
    ["a drawn block", 4, 400],
    ["the first block a spacer stands for", 1, 100],
    ["a later one, after its predecessors' share", 3, 300],
  ])("puts the top of %s where the screen shows it", (_name, index, top) => {
    expect(blockTop(pieces, 500, heights, index)).toBe(top);
  });
});

describe("the rule that hides the undrawn blocks", () => {
  it("is empty while the whole page is drawn", () => {
    expect(hiddenBlocksRule("w1", [r(0, 40)], 40)).toBe("");
  });

  it("keeps every drawn stretch, counting blocks without the widgets", () => {
    expect(hiddenBlocksRule("w2", [r(0, 3), r(10, 12)], 40)).toBe(
      '[data-block-window="w2"] > :not(.ProseMirror-widget):not(' +
        ":nth-child(n+1 of :not(.ProseMirror-widget)):nth-child(-n+3 of :not(.ProseMirror-widget)), " +
        ":nth-child(n+11 of :not(.ProseMirror-widget)):nth-child(-n+12 of :not(.ProseMirror-widget))" +
        ") { display: none !important; }",
    );
  });
});

describe("a block's height before it is drawn", () => {
  const schema = editorSchema();
  const metrics = { charsPerLine: 10, lineHeight: 20 };
  const block = (json: object) => PmNode.fromJSON(schema, json);
  const paragraph = (text: string) => ({ type: "paragraph", content: [{ type: "text", text }] });
  it.each([
    // Full-width characters fill a line of ten; Latin letters take about half the room.
    ["ten Chinese characters, one line", paragraph("一二三四五六七八九十"), 30],
    ["eleven, two lines", paragraph("一二三四五六七八九十一"), 50],
    ["eighteen Latin letters, one line", paragraph("abcdefghijklmnopqr"), 30],
    [
      "a code block's lines",
      { type: "codeBlock", content: [{ type: "text", text: "a\nb\nc" }] },
      70,
    ],
    [
      "a list, item by item",
      {
        type: "bulletList",
        content: [
          { type: "listItem", content: [paragraph("甲")] },
          { type: "listItem", content: [paragraph("乙")] },
        ],
      },
      60,
    ],
  ])("%s", (_name, json, height) => {
    expect(estimatedHeight(block(json), metrics)).toBe(height);
  });
});
