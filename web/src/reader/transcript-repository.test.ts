import { describe, expect, it } from "vitest";
import {
  activeBlockIndex,
  formatTimecode,
  groupIntoBlocks,
  type TranscriptSegment,
} from "./transcript-repository";

const seg = (idx: number, over: Partial<TranscriptSegment> = {}): TranscriptSegment => ({
  idx,
  startMs: idx * 1000,
  endMs: idx * 1000 + 900,
  text: `t${idx}`,
  cleanText: null,
  paragraph: null,
  speakerId: null,
  ...over,
});

describe("groupIntoBlocks", () => {
  it("keeps every segment apart before the clean-up", () => {
    expect(groupIntoBlocks([seg(0), seg(1)])).toEqual([
      { startMs: 0, endMs: 900, text: "t0", segIdxStart: 0, speakerId: null },
      { startMs: 1000, endMs: 1900, text: "t1", segIdxStart: 1, speakerId: null },
    ]);
  });

  it("joins one speaker's paragraph, cleaned text first, and splits at a new speaker", () => {
    const blocks = groupIntoBlocks([
      seg(0, { paragraph: 0, speakerId: 0, cleanText: "甲。" }),
      seg(1, { paragraph: 0, speakerId: 0, cleanText: "  " }),
      seg(2, { paragraph: 0, speakerId: 1, cleanText: "乙。" }),
      seg(3, { paragraph: 1, speakerId: 1 }),
      // A paragraph number equal to an index is still a paragraph key, not a segment key.
      seg(4, { paragraph: 4 }),
      seg(5, { paragraph: 4 }),
    ]);
    expect(blocks).toEqual([
      { startMs: 0, endMs: 1900, text: "甲。t1", segIdxStart: 0, speakerId: 0 },
      { startMs: 2000, endMs: 2900, text: "乙。", segIdxStart: 2, speakerId: 1 },
      { startMs: 3000, endMs: 3900, text: "t3", segIdxStart: 3, speakerId: 1 },
      { startMs: 4000, endMs: 5900, text: "t4t5", segIdxStart: 4, speakerId: null },
    ]);
  });

  it("takes paragraph 0 as a paragraph", () => {
    expect(groupIntoBlocks([seg(0, { paragraph: 0 }), seg(1, { paragraph: 0 })])).toHaveLength(1);
  });
});

describe("formatTimecode", () => {
  it.each([
    [0, "00:00"],
    [999, "00:00"],
    [61500, "01:01"],
    [3600000, "60:00"],
    [-5000, "00:00"],
  ])("%d ms is %s", (ms, text) => {
    expect(formatTimecode(ms)).toBe(text);
  });
});

describe("activeBlockIndex", () => {
  const blocks = groupIntoBlocks([seg(0, { startMs: 500 }), seg(1), seg(2), seg(3)]);
  it.each([
    [0, -1],
    [500, 0],
    [1999, 1],
    [2000, 2],
    [99999, 3],
  ])("at %d ms it is %d", (ms, index) => {
    expect(activeBlockIndex(blocks, ms)).toBe(index);
  });

  it("is -1 without blocks", () => {
    expect(activeBlockIndex([], 1000)).toBe(-1);
  });
});
