import { describe, expect, it } from "vitest";
import { dragTarget, dropAction, type DragSnapshot } from "./use-tab-drag";

// Two strips side by side over a drop zone 0..1000 px wide.
const snapshot: DragSnapshot = {
  strips: [
    {
      pane: "pane-0",
      rect: { left: 0, right: 500, top: 0, bottom: 38 },
      tabs: [
        { id: "tab-0", mid: 50 },
        { id: "tab-1", mid: 150 },
        { id: "tab-2", mid: 250 },
      ],
    },
    {
      pane: "pane-3",
      rect: { left: 500, right: 1000, top: 0, bottom: 38 },
      tabs: [{ id: "tab-4", mid: 550 }],
    },
  ],
  zone: { left: 0, right: 1000, top: 0, bottom: 800 },
};

describe("tab drag targets", () => {
  it.each<[string, number, number, ReturnType<typeof dragTarget>]>([
    ["left of every tab", 10, 20, { kind: "strip", pane: "pane-0", index: 0 }],
    [
      "between the others, the dragged tab not counted",
      260,
      20,
      { kind: "strip", pane: "pane-0", index: 2 },
    ],
    ["the other strip", 600, 20, { kind: "strip", pane: "pane-3", index: 1 }],
    ["the left edge of the panes", 100, 400, { kind: "edge", side: "left" }],
    ["the right edge of the panes", 900, 400, { kind: "edge", side: "right" }],
    ["the middle of the panes", 500, 400, null],
    ["outside the drop zone", 500, 900, null],
  ])("%s", (_name, x, y, expected) => {
    expect(dragTarget(snapshot, "tab-1", x, y)).toEqual(expected);
  });

  it("drops into a strip as a move and onto an edge as a split", () => {
    expect(dropAction({ kind: "strip", pane: "pane-3", index: 1 }, "tab-1")).toEqual({
      type: "moveToPane",
      tabId: "tab-1",
      pane: "pane-3",
      index: 1,
    });
    expect(dropAction({ kind: "edge", side: "left" }, "tab-1")).toEqual({
      type: "split",
      tabId: "tab-1",
      side: "left",
    });
    expect(dropAction(null, "tab-1")).toBeNull();
  });
});
