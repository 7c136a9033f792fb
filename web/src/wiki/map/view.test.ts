import { describe, expect, it } from "vitest";
import { cutLabel, fitTransform, zoomAbout } from "./view";

describe("map view", () => {
  it("fits nodes with 24 px beyond the outer boxes, never above scale 1", () => {
    const positions = { a: { x: 0, y: 0 }, b: { x: 1000, y: 0 } };
    const t = fitTransform(["a", "b", "missing"], positions, 548, 400)!;
    // Bounds -48..1048 wide: 1096 units into 500 px.
    expect(t.scale).toBeCloseTo(500 / 1096, 9);
    expect(-48 * t.scale + t.x).toBeCloseTo(24, 9);
    expect(1048 * t.scale + t.x).toBeCloseTo(524, 9);
    expect(fitTransform(["a"], positions, 2000, 2000)!.scale).toBe(1);
    expect(fitTransform(["missing"], positions, 500, 500)).toBeNull();
    expect(fitTransform(["a"], positions, 48, 500)).toBeNull();
  });

  it("zooms about a point within the scale limits", () => {
    const t = zoomAbout({ x: 10, y: 20, scale: 1 }, 100, { x: 110, y: 220 });
    expect(t.scale).toBe(3);
    expect(t).toEqual({ scale: 3, x: 110 - 100 * 3, y: 220 - 200 * 3 });
    expect(zoomAbout(t, 0.001, { x: 0, y: 0 }).scale).toBe(0.15);
  });

  it.each([
    ["short", "short"],
    ["一二三四五六七", "一二三四五六七"],
    // The last character is never cut off.
    ["一二三四五六七八", "一二三四五六七八"],
    ["一二三四五六七八九", "一二三四五六七…"],
    ["abcdefghijklmn", "abcdefghijkl…"],
  ])("cuts %s to %s", (title, label) => {
    expect(cutLabel(title)).toBe(label);
  });
});
