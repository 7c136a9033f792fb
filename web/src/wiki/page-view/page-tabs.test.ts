import { describe, expect, it } from "vitest";
import {
  focusedPeekRel,
  initialPageTabs,
  pageTabsReducer,
  type PageTabsAction,
  type PageTabsState,
} from "./page-tabs";

const run = (actions: PageTabsAction[], state = initialPageTabs("questions/q.md")) =>
  actions.reduce(pageTabsReducer, state);

const open = (rel: string, extra: Partial<Extract<PageTabsAction, { type: "open" }>> = {}) =>
  ({ type: "open", rel, ...extra }) as PageTabsAction;

// Each pane as "rel*" (active) with "^" for pinned tabs, and the focused pane's index.
function layout(state: PageTabsState): { panes: string[][]; focused: number } {
  return {
    panes: state.panes.map((p) =>
      p.tabs.map(
        (t) => `${t.rel}${t.pinned && !t.main ? "^" : ""}${t.id === p.activeId ? "*" : ""}`,
      ),
    ),
    focused: state.panes.findIndex((p) => p.id === state.focusedPane),
  };
}

const idOf = (state: PageTabsState, rel: string) =>
  state.panes.flatMap((p) => p.tabs).find((t) => t.rel === rel)!.id;

// Actions naming tabs by rel, resolved against the state they apply to.
type Step = PageTabsAction | ((s: PageTabsState) => PageTabsAction);
const steps = (list: Step[], state = initialPageTabs("questions/q.md")) =>
  list.reduce((s, step) => pageTabsReducer(s, typeof step === "function" ? step(s) : step), state);
const on =
  (type: "close" | "closeOthers" | "closeRight" | "togglePin" | "back" | "forward", rel: string) =>
  (s: PageTabsState) =>
    ({ type, tabId: idOf(s, rel) }) as PageTabsAction;
const split = (rel: string, side: "left" | "right") => (s: PageTabsState) =>
  ({ type: "split", tabId: idOf(s, rel), side }) as PageTabsAction;
const paneAt = (i: number, type: "closePane" | "focusPane") => (s: PageTabsState) =>
  ({ type, pane: s.panes[i]!.id }) as PageTabsAction;
const Q = "questions/q.md";

describe("page tabs", () => {
  it.each<[string, Step[], string[][], number]>([
    ["opening adds an active tab at the end", [open("a"), open("b")], [[Q, "a", "b*"]], 0],
    ["opening an open rel activates it", [open("a"), open("b"), open("a")], [[Q, "a*", "b"]], 0],
    [
      "a background open stays behind",
      [open("a"), open("b", { background: true })],
      [[Q, "a*", "b"]],
      0,
    ],
    [
      "closing the active tab activates its right neighbour",
      [
        open("a"),
        open("b"),
        (s) => ({ type: "activate", pane: s.panes[0]!.id, tabId: idOf(s, "a") }),
        on("close", "a"),
      ],
      [[Q, "b*"]],
      0,
    ],
    [
      "closing the rightmost active tab activates the last",
      [open("a"), open("b"), on("close", "b")],
      [[Q, "a*"]],
      0,
    ],
    ["the main tab is never closed", [open("a"), on("close", Q)], [[Q, "a*"]], 0],
    [
      "closeOthers closes pinned tabs too",
      [open("a"), open("b"), on("togglePin", "a"), open("c"), on("closeOthers", "c")],
      [[Q, "c*"]],
      0,
    ],
    [
      "closeRight keeps pinned tabs",
      [open("a"), open("b"), open("c"), on("togglePin", "c"), on("closeRight", Q)],
      [[Q, "c^*"]],
      0,
    ],
    [
      "pinning moves to the end of the pinned block",
      [open("a"), open("b"), on("togglePin", "a"), on("togglePin", "b")],
      [[Q, "a^", "b^*"]],
      0,
    ],
    [
      "unpinning moves to the first unpinned place",
      [
        open("a"),
        open("b"),
        open("c"),
        on("togglePin", "a"),
        on("togglePin", "b"),
        on("togglePin", "a"),
      ],
      [[Q, "b^", "a", "c*"]],
      0,
    ],
    [
      "a drag left of a pinned tab lands after the block",
      [
        open("a"),
        open("b"),
        on("togglePin", "a"),
        (s) => ({ type: "reorder", pane: s.panes[0]!.id, from: 2, to: 0 }),
      ],
      [[Q, "a^", "b*"]],
      0,
    ],
    [
      "split with main and one peek works",
      [open("a"), split("a", "right")],
      [[Q + "*"], ["a*"]],
      1,
    ],
    ["split from a pane with only the main tab does nothing", [split(Q, "right")], [[Q + "*"]], 0],
    [
      "split to the left puts the new pane first",
      [open("a"), open("b"), split("a", "left")],
      [["a*"], [Q, "b*"]],
      0,
    ],
    [
      "with two panes split only moves the tab",
      [open("a"), open("b"), split("a", "right"), split("b", "right")],
      [[Q + "*"], ["a", "b*"]],
      1,
    ],
    [
      "moving the last tab out drops its pane",
      [open("a"), split("a", "right"), split("a", "left")],
      [[Q, "a*"]],
      0,
    ],
    [
      "closePane on the main pane keeps the other pane's tabs after the main tab",
      [open("a"), open("b"), split("b", "right"), open("c"), paneAt(0, "closePane")],
      [[Q, "b", "c*"]],
      0,
    ],
    [
      "closePane on the other pane drops it",
      [open("a"), split("a", "right"), open("b"), paneAt(1, "closePane")],
      [[Q + "*"]],
      0,
    ],
    [
      "opening goes to the focused pane",
      [open("a"), split("a", "right"), paneAt(0, "focusPane"), open("b")],
      [[Q, "b*"], ["a*"]],
      0,
    ],
    [
      "opening a rel shown in the other pane focuses that pane",
      [open("a"), split("a", "right"), paneAt(0, "focusPane"), open("a")],
      [[Q + "*"], ["a*"]],
      1,
    ],
  ])("%s", (_name, list, panes, focused) => {
    expect(layout(steps(list))).toEqual({ panes, focused });
  });

  it("reopens closed tabs newest first, and keeps ten of them", () => {
    const rels = ["a", "b", "c", "d", "e"];
    let s = run(rels.map((r) => open(r)));
    for (const r of rels) s = pageTabsReducer(s, { type: "close", tabId: idOf(s, r) });
    expect(layout(s).panes).toEqual([[Q + "*"]]);
    const reopened: string[] = [];
    for (let i = 0; i < 5; i++) {
      s = pageTabsReducer(s, { type: "reopenClosed" });
      reopened.push(s.panes[0]!.tabs.find((t) => t.id === s.panes[0]!.activeId)!.rel);
    }
    expect(reopened).toEqual(["e", "d", "c", "b", "a"]);
    expect(pageTabsReducer(s, { type: "reopenClosed" })).toBe(s);

    const many = Array.from({ length: 11 }, (_, i) => `p${i}`);
    let t = run(many.map((r) => open(r)));
    t = pageTabsReducer(t, { type: "closeOthers", tabId: idOf(t, Q) });
    expect(t.closed.map((c) => c.rel)).toEqual(many.slice(1).reverse());
  });

  it("keeps each tab's history", () => {
    let s = run([open("a")]);
    const a = idOf(s, "a");
    s = run(
      [
        { type: "navigate", tabId: a, rel: "b" },
        { type: "navigate", tabId: a, rel: "c" },
        { type: "back", tabId: a },
        { type: "back", tabId: a },
      ],
      s,
    );
    expect(s.panes[0]!.tabs[1]).toMatchObject({ rel: "a", history: ["a", "b", "c"], cursor: 0 });
    expect(pageTabsReducer(s, { type: "back", tabId: a })).toBe(s);
    s = run([{ type: "navigate", tabId: a, rel: "d" }], s);
    expect(s.panes[0]!.tabs[1]).toMatchObject({ rel: "d", history: ["a", "d"], cursor: 1 });
  });

  it("sets an anchor for each block request, also for a background open of a shown rel", () => {
    let s = run([open("a"), open("b")]);
    s = pageTabsReducer(s, open("a", { blockId: "abc123", background: true }));
    expect(layout(s).panes).toEqual([[Q, "a", "b*"]]);
    expect(s.anchor).toMatchObject({ rel: "a", blockId: "abc123" });
    const again = pageTabsReducer(s, open("a", { blockId: "abc123", background: true }));
    expect(again.anchor!.seq).toBeGreaterThan(s.anchor!.seq);
    expect(pageTabsReducer(again, { type: "clearAnchor" }).anchor).toBeNull();
  });

  it.each<[string, PageTabsAction]>([
    ["an unknown tab", { type: "close", tabId: "tab-99" }],
    ["an unknown pane", { type: "focusPane", pane: "pane-9" }],
    ["pinning the main tab", { type: "togglePin", tabId: "tab-0" }],
    ["moving the main tab", { type: "moveToPane", tabId: "tab-0", pane: "pane-0", index: 1 }],
    ["navigating the main tab", { type: "navigate", tabId: "tab-0", rel: "x" }],
    ["closing the only pane", { type: "closePane", pane: "pane-0" }],
    ["a reorder that changes nothing", { type: "reorder", pane: "pane-0", from: 1, to: 1 }],
  ])("leaves the state as it was for %s", (_name, action) => {
    const s = run([open("a")]);
    expect(pageTabsReducer(s, action)).toBe(s);
  });

  it("resets to the main rel with a fresh counter", () => {
    const s = run([open("a"), open("b")]);
    const r = pageTabsReducer(s, { type: "reset", rel: "questions/other.md" });
    expect(layout(r).panes).toEqual([["questions/other.md*"]]);
    expect(r.seq).toBe(s.seq + 1);
  });

  it.each<[string, Step[], string | null]>([
    ["the main tab", [], null],
    ["a peek tab active in the only pane", [open("a")], "a"],
    [
      "the main tab again after a peek",
      [open("a"), { type: "activate", pane: "pane-0", tabId: "tab-0" }],
      null,
    ],
    [
      "the focused pane of two, not the other",
      [open("a"), open("b"), split("b", "right"), paneAt(0, "focusPane")],
      "a",
    ],
    ["the right pane once focused", [open("a"), open("b"), split("b", "right")], "b"],
  ])("follows the focused pane's active tab: %s", (_name, list, rel) => {
    expect(focusedPeekRel(steps(list))).toBe(rel);
  });
});
