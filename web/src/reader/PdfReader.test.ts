import { describe, expect, it } from "vitest";
import { drawsSameIn, nextDrawingSet } from "./PdfReader";

describe("nextDrawingSet", () => {
  // Pages 1 to 3 are drawn whatever the set holds; the set is the window around the reader.
  it.each([
    ["page 1 of 2 stays within the count", [1, 2, 3], 1, 2, [1, 2, 3]],
    ["page 10 of 20 draws 8 to 13", [1, 2, 3], 10, 20, [8, 9, 10, 11, 12, 13]],
    ["nearby drawings stay, the window stops at the count", [15, 16], 20, 20, [15, 16, 18, 19, 20]],
    ["drawings more than 5 pages away go", [8, 9, 10, 11, 12, 13], 20, 20, [18, 19, 20]],
  ])("%s", (_, before, page, count, after) => {
    expect([...nextDrawingSet(new Set(before), page, count)].sort((a, b) => a - b)).toEqual(after);
  });

  // Every scroll asks again; an answer equal to the set must be the set itself, or the
  // whole column of pages renders again on each scroll event.
  it("answers the same set when nothing changes", () => {
    const set = new Set([8, 9, 10, 11, 12, 13]);
    expect(nextDrawingSet(set, 10, 20)).toBe(set);
    expect(nextDrawingSet(set, 11, 20)).not.toBe(set);
  });
});

describe("drawsSameIn", () => {
  // A run of pages 33 to 64 renders again only when these disagree.
  it.each([
    ["a page leaving far below the run", [1, 2, 3, 4], [398, 399, 400], true],
    ["pages moving within the run", [40, 41], [41, 42], false],
    ["a page joining at the run's first page", [34], [33, 34], false],
    ["a page leaving at the run's last page", [60, 64], [60], false],
    ["pages just outside the run", [32, 65], [31, 66], true],
  ])("%s", (_, before, after, same) => {
    expect(drawsSameIn(new Set(before), new Set(after), 33, 64)).toBe(same);
    expect(drawsSameIn(new Set(after), new Set(before), 33, 64)).toBe(same);
  });
});
