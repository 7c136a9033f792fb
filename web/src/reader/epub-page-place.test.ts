import { describe, expect, it } from "vitest";
import { sideOfPage, type PageRun } from "./epub-page-place";

const page = { left: 100, top: 50, right: 900, bottom: 850 };
const box = (x: number, y: number) => ({ left: x - 5, top: y - 5, right: x + 5, bottom: y + 5 });

describe("where a character lies against the page shown", () => {
  it.each<[PageRun, number, number, -1 | 0 | 1]>([
    ["ltr", 50, 400, -1],
    ["ltr", 500, 400, 0],
    ["ltr", 950, 400, 1],
    // Right to left: the page before lies to the right.
    ["rtl", 950, 400, -1],
    ["rtl", 500, 400, 0],
    ["rtl", 50, 400, 1],
    // Vertical writing: pages follow each other downwards, whatever the column.
    ["vertical", 500, 20, -1],
    ["vertical", 880, 400, 0],
    ["vertical", 500, 900, 1],
  ])("%s at (%d, %d) is %d", (run, x, y, side) => {
    expect(sideOfPage(box(x, y), page, run)).toBe(side);
  });

  it("places a character cut by the page's edge where most of it is", () => {
    expect(sideOfPage({ left: 95, top: 400, right: 115, bottom: 410 }, page, "ltr")).toBe(0);
    expect(sideOfPage({ left: 85, top: 400, right: 103, bottom: 410 }, page, "ltr")).toBe(-1);
    expect(sideOfPage({ left: 895, top: 400, right: 915, bottom: 410 }, page, "rtl")).toBe(-1);
  });
});
