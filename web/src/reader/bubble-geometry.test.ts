// Where the selection bubble's bar and card stand, and the card's kind by selection length.
import { describe, expect, it } from "vitest";
import {
  cardSize,
  placeActionBar,
  placeBubbleCard,
  selectionKind,
  skeletonLineCount,
} from "./bubble-geometry";

describe("selectionKind", () => {
  it.each<[string, string]>([
    ["a".repeat(20), "word"],
    ["a".repeat(21), "sentence"],
    ["a".repeat(180), "sentence"],
    ["a".repeat(181), "paragraph"],
    // The trimmed length counts.
    [`  ${"a".repeat(20)}  `, "word"],
    // UTF-16 code units: ten characters outside the BMP are twenty units.
    ["😀".repeat(10), "word"],
    ["😀".repeat(11), "sentence"],
  ])("%j is a %s", (text, kind) => {
    expect(selectionKind(text)).toBe(kind);
  });
});

describe("skeletonLineCount", () => {
  it.each<[number, number, number, number]>([
    [0, 1, 8, 1],
    [31, 1, 8, 2],
    [1000, 1, 8, 8],
    [10, 4, 10, 4],
    [1000, 4, 10, 10],
  ])("%i characters within [%i, %i] give %i lines", (length, min, max, lines) => {
    expect(skeletonLineCount("x".repeat(length), min, max)).toBe(lines);
  });
});

describe("cardSize", () => {
  it("sizes the paragraph card by the container", () => {
    expect(cardSize("paragraph", 300, 500)).toMatchObject({ width: 284, maxHeight: 300 });
    expect(cardSize("paragraph", 1000, 801)).toMatchObject({ width: 380, maxHeight: 481 });
    expect(cardSize("word", 1000, 800)).toMatchObject({ width: 280, maxHeight: 220 });
    expect(cardSize("sentence", 1000, 800)).toMatchObject({ width: 280, maxHeight: 360 });
  });
});

describe("placeActionBar", () => {
  it.each<[string, [number, number, number, number], object]>([
    // y - 12 - 8 < 48 puts it below the selection.
    ["below near the top", [400, 67, 90, 800], { side: "below", edgeY: 100, centerX: 400 }],
    ["above with room", [400, 68, 90, 800], { side: "above", edgeY: 56 }],
    ["clamped at the left edge", [10, 300, 320, 800], { centerX: 72 }],
    ["clamped at the right edge", [795, 300, 320, 800], { centerX: 728 }],
  ])("%s", (_name, [x, y, yBottom, width], expected) => {
    expect(placeActionBar(x, y, yBottom, width)).toMatchObject(expected);
  });

  it("puts the hint on the right while it fits, else on the left", () => {
    // Centre 400 + 64 + 8 + 168 = 640.
    expect(placeActionBar(400, 300, 320, 640).hintSide).toBe("right");
    expect(placeActionBar(400, 300, 320, 639).hintSide).toBe("left");
  });
});

describe("placeBubbleCard", () => {
  const W = 800;
  const H = 600;
  it.each<[string, Parameters<typeof placeBubbleCard>, object]>([
    [
      "above when there is room above",
      [400, 400, 420, 280, 220, W, H],
      { side: "above", edgeY: 388, maxHeight: 220, centerX: 400 },
    ],
    [
      "shrinks above to the room there",
      [400, 150, 170, 280, 220, W, H],
      { side: "above", edgeY: 138, maxHeight: 130 },
    ],
    [
      "below near the top, pulled up to stay clear of the bottom strip",
      [400, 50, 70, 280, 360, W, H],
      // room below = 600 - 70 - 10 - 68 = 452; top edge min(80, 600 - 360 - 72).
      { side: "below", edgeY: 80, maxHeight: 360 },
    ],
    [
      "fitting neither side, the side with more room, at least 80 px",
      [400, 60, 560, 280, 360, W, H],
      // room above 40, below -38: above wins with the minimum height.
      { side: "above", edgeY: 48, maxHeight: 80 },
    ],
    [
      "fitting neither side with more room below, below at least 80 px",
      [400, 40, 480, 280, 360, W, H],
      // room above 20, below 42.
      { side: "below", edgeY: 448, maxHeight: 80 },
    ],
    ["clamped at the left edge", [20, 400, 420, 280, 220, W, H], { centerX: 148 }],
    [
      "a container without size: centred on x, above, minimum height",
      [30, 100, 120, 280, 220, 0, H],
      { side: "above", centerX: 30, edgeY: 88, maxHeight: 80 },
    ],
  ])("%s", (_name, args, expected) => {
    expect(placeBubbleCard(...args)).toMatchObject(expected);
  });
});
