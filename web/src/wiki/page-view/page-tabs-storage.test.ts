import { describe, expect, it } from "vitest";
import { initialPageTabs, pageTabsReducer } from "./page-tabs";
import { pageTabsKey, restorePageTabs, storedPageTabs } from "./page-tabs-storage";

const MAIN = "questions/q.md";
const known = new Set([MAIN, "concepts/a.md", "concepts/b.md", "concepts/c.md"]);
const exists = (rel: string) => known.has(rel);

const tab = (rel: string, extra: Record<string, unknown> = {}) => ({
  rel,
  history: [rel],
  cursor: 0,
  readOnly: false,
  pinned: false,
  ...extra,
});
const mainEntry = { ...tab(MAIN), pinned: true, main: true };

// Each restored pane as its rels, "*" marking the active tab, and the focused index.
function shape(raw: unknown) {
  const state = restorePageTabs(JSON.stringify(raw), MAIN, exists);
  if (!state) return null;
  return {
    panes: state.panes.map((p) => p.tabs.map((t) => t.rel + (t.id === p.activeId ? "*" : ""))),
    focused: state.panes.findIndex((p) => p.id === state.focusedPane),
  };
}

describe("stored tab arrangement", () => {
  it("is written under the main page's key and read back as it was", () => {
    expect(pageTabsKey(MAIN)).toBe("pageTabs:questions/q.md");
    let s = initialPageTabs(MAIN);
    s = pageTabsReducer(s, { type: "open", rel: "concepts/a.md" });
    s = pageTabsReducer(s, { type: "open", rel: "concepts/b.md", readOnly: true });
    s = pageTabsReducer(s, { type: "split", tabId: s.panes[0]!.tabs[2]!.id, side: "right" });
    s = pageTabsReducer(s, {
      type: "navigate",
      tabId: s.panes[1]!.tabs[0]!.id,
      rel: "concepts/c.md",
    });
    const stored = storedPageTabs(s);
    expect(stored).toEqual({
      panes: [
        { tabs: [mainEntry, tab("concepts/a.md")], active: 1 },
        {
          tabs: [
            tab("concepts/c.md", {
              history: ["concepts/b.md", "concepts/c.md"],
              cursor: 1,
              readOnly: true,
            }),
          ],
          active: 0,
        },
      ],
      focusedPane: 1,
    });
    const back = restorePageTabs(JSON.stringify(stored), MAIN, exists)!;
    expect(storedPageTabs(back)).toEqual(stored);
    expect(back.panes.map((p) => p.id)).toEqual(["pane-0", "pane-3"]);
    expect(back.panes[1]!.tabs[0]!.id).toBe("tab-4");
    expect(back.seq).toBe(5);
  });

  it.each<[string, unknown, ReturnType<typeof shape>]>([
    ["not JSON", "{", null],
    ["no pane list", { panes: 3 }, null],
    ["only bad panes", { panes: [{ tabs: "x" }, 4] }, null],
    [
      "deleted pages are left out",
      { panes: [{ tabs: [mainEntry, tab("concepts/gone.md"), tab("concepts/a.md")], active: 2 }] },
      { panes: [[MAIN, "concepts/a.md*"]], focused: 0 },
    ],
    [
      "a missing main entry gets a main tab first",
      { panes: [{ tabs: [tab("concepts/a.md"), tab(MAIN)], active: 1 }] },
      { panes: [[MAIN + "*", "concepts/a.md"]], focused: 0 },
    ],
    [
      "a third pane is ignored",
      {
        panes: [
          { tabs: [mainEntry], active: 0 },
          { tabs: [tab("concepts/a.md")], active: 0 },
          { tabs: [tab("concepts/b.md")], active: 0 },
        ],
        focusedPane: 2,
      },
      { panes: [[MAIN + "*"], ["concepts/a.md*"]], focused: 0 },
    ],
    [
      "a rel already placed and a second main entry are dropped",
      {
        panes: [
          { tabs: [mainEntry, tab("concepts/a.md")], active: 0 },
          { tabs: [tab("concepts/a.md"), mainEntry, tab("concepts/b.md")], active: 0 },
        ],
        focusedPane: 1,
      },
      { panes: [[MAIN + "*", "concepts/a.md"], ["concepts/b.md*"]], focused: 1 },
    ],
    [
      "tabs are put back in main, pinned, other order",
      {
        panes: [
          {
            tabs: [tab("concepts/a.md"), tab("concepts/b.md", { pinned: true }), mainEntry],
            active: 9,
          },
        ],
      },
      { panes: [[MAIN, "concepts/b.md", "concepts/a.md*"]], focused: 0 },
    ],
    [
      "a pane left empty is dropped",
      {
        panes: [
          { tabs: [mainEntry], active: 0 },
          { tabs: [tab("concepts/gone.md"), { rel: "" }, null], active: 0 },
        ],
        focusedPane: 1,
      },
      { panes: [[MAIN + "*"]], focused: 0 },
    ],
  ])("%s", (_name, raw, expected) => {
    const text = typeof raw === "string" ? raw : JSON.stringify(raw);
    const state = restorePageTabs(text, MAIN, exists);
    expect(state === null ? null : shape(JSON.parse(text))).toEqual(expected);
  });

  it.each<[string, unknown, { history: string[]; cursor: number }]>([
    [
      "a deleted entry is skipped",
      { history: ["concepts/gone.md", "concepts/a.md", "concepts/b.md"], cursor: 2 },
      { history: ["concepts/a.md", "concepts/b.md"], cursor: 1 },
    ],
    [
      "a bad history starts again",
      { history: [1, 2], cursor: 1 },
      { history: ["concepts/b.md"], cursor: 0 },
    ],
    [
      "a cursor that is not an integer is 0",
      { history: ["concepts/b.md", "concepts/a.md"], cursor: "1" },
      { history: ["concepts/b.md", "concepts/a.md"], cursor: 0 },
    ],
    [
      "a cursor on a deleted entry that does not lead to the tab",
      { history: ["concepts/a.md", "concepts/gone.md", "concepts/b.md"], cursor: 1 },
      { history: ["concepts/b.md"], cursor: 0 },
    ],
  ])("history: %s", (_name, extra, expected) => {
    const raw = {
      panes: [{ tabs: [mainEntry, tab("concepts/b.md", extra as Record<string, unknown>)] }],
    };
    const state = restorePageTabs(JSON.stringify(raw), MAIN, exists)!;
    expect(state.panes[0]!.tabs[1]).toMatchObject(expected);
  });
});
