// How stored transcript sentences group into the blocks the page reads.
import { describe, expect, it } from "vitest";
import { groupIntoBlocks, type StoredSegment } from "./transcript-blocks";

const seg = (idx: number, patch: Partial<StoredSegment> = {}): StoredSegment => ({
  idx,
  startMs: idx * 1000,
  endMs: idx * 1000 + 900,
  text: `s${idx}`,
  cleanText: null,
  paragraph: null,
  speakerId: null,
  ...patch,
});

describe("groupIntoBlocks", () => {
  it("keeps uncleaned sentences apart and joins a cleaned paragraph of one speaker", () => {
    expect(groupIntoBlocks([seg(0), seg(1)]).map((b) => b.text)).toEqual(["s0", "s1"]);
    const blocks = groupIntoBlocks([
      seg(0, { paragraph: 0, cleanText: "A。", speakerId: 1 }),
      seg(1, { paragraph: 0, cleanText: " ", speakerId: 1 }),
      seg(2, { paragraph: 0, cleanText: "C。", speakerId: 2 }),
      seg(3, { paragraph: 1, speakerId: 2 }),
    ]);
    expect(blocks).toEqual([
      { startMs: 0, endMs: 1900, text: "A。s1", segIdxStart: 0, speakerId: 1 },
      { startMs: 2000, endMs: 2900, text: "C。", segIdxStart: 2, speakerId: 2 },
      { startMs: 3000, endMs: 3900, text: "s3", segIdxStart: 3, speakerId: 2 },
    ]);
  });
});
