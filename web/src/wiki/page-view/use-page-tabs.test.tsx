import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { setWindowWidth } from "../../../test/viewport";
import { usePageTabs } from "./use-page-tabs";

const MAIN = "questions/q.md";
const KEY = `pageTabs:${MAIN}`;
const stored = (rels: string[]) =>
  JSON.stringify({
    panes: [
      {
        tabs: [
          { rel: MAIN, history: [MAIN], cursor: 0, readOnly: false, pinned: true, main: true },
          ...rels.map((rel) => ({
            rel,
            history: [rel],
            cursor: 0,
            readOnly: false,
            pinned: false,
          })),
        ],
        active: rels.length,
      },
    ],
    focusedPane: 0,
  });
const relsOf = (state: { panes: { tabs: { rel: string }[] }[] }) =>
  state.panes.map((p) => p.tabs.map((t) => t.rel));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  setWindowWidth(1200);
});
afterEach(() => vi.useRealTimers());

describe("page tab controller", () => {
  it("restores once the index knows the main page, then writes changes after 300 ms", () => {
    const before = stored(["concepts/a.md", "concepts/gone.md"]);
    localStorage.setItem(KEY, before);
    let known = new Set<string>();
    const { result, rerender } = renderHook(({ exists }) => usePageTabs(MAIN, exists), {
      initialProps: { exists: (rel: string) => known.has(rel) },
    });
    expect(relsOf(result.current.state)).toEqual([[MAIN]]);
    known = new Set([MAIN, "concepts/a.md", "concepts/b.md"]);
    rerender({ exists: (rel: string) => known.has(rel) });
    expect(relsOf(result.current.state)).toEqual([[MAIN, "concepts/a.md"]]);

    act(() => result.current.openPeek("concepts/b.md"));
    act(() => {
      vi.advanceTimersByTime(299);
    });
    expect(localStorage.getItem(KEY)).toBe(before);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(
      JSON.parse(localStorage.getItem(KEY)!).panes[0].tabs.map((t: { rel: string }) => t.rel),
    ).toEqual([MAIN, "concepts/a.md", "concepts/b.md"]);
  });

  it("has no tabs below 1024 px and restores the stored arrangement when widened", () => {
    localStorage.setItem(KEY, stored(["concepts/a.md"]));
    const exists = () => true;
    const { result } = renderHook(() => usePageTabs(MAIN, exists));
    expect(result.current.enabled).toBe(true);
    act(() => result.current.openPeek("concepts/b.md"));
    act(() => {
      vi.advanceTimersByTime(300);
    });
    setWindowWidth(1023);
    expect(result.current.enabled).toBe(false);
    expect(relsOf(result.current.state)).toEqual([[MAIN]]);
    setWindowWidth(1024);
    expect(result.current.enabled).toBe(true);
    expect(relsOf(result.current.state)).toEqual([[MAIN, "concepts/a.md", "concepts/b.md"]]);
  });

  // A main tab under a new key would mount the main page, and its editor, a second time.
  const peek = (rel: string) => ({
    rel,
    history: [rel],
    cursor: 0,
    readOnly: false,
    pinned: false,
  });
  const mainStored = {
    rel: MAIN,
    history: [MAIN],
    cursor: 0,
    readOnly: false,
    pinned: true,
    main: true,
  };
  it.each<[string, unknown, boolean]>([
    ["the main tab first, a peek active", JSON.parse(stored(["concepts/a.md"])), true],
    [
      "the main tab in the second pane",
      {
        panes: [
          { tabs: [peek("concepts/a.md")], active: 0 },
          { tabs: [mainStored, peek("concepts/b.md")], active: 0 },
        ],
        focusedPane: 1,
      },
      false,
    ],
  ])("keeps the main tab's key when restoring %s", (_name, arrangement, samePane) => {
    localStorage.setItem(KEY, JSON.stringify(arrangement));
    let known = false;
    const { result, rerender } = renderHook(({ exists }) => usePageTabs(MAIN, exists), {
      initialProps: { exists: (_rel: string) => known },
    });
    const mainOf = () => {
      const pane = result.current.state.panes.find((p) => p.tabs.some((t) => t.main))!;
      return { pane: pane.id, tab: pane.tabs.find((t) => t.main)!.id };
    };
    const before = mainOf();
    known = true;
    rerender({ exists: (_rel: string) => known });
    const { state } = result.current;
    expect(state.panes.flatMap((p) => p.tabs).length).toBeGreaterThan(1);
    expect(mainOf().tab).toBe(before.tab);
    expect(mainOf().pane === before.pane).toBe(samePane);
    const ids = state.panes.flatMap((p) => [p.id, ...p.tabs.map((t) => t.id)]);
    expect(new Set(ids).size).toBe(ids.length);
    for (const pane of state.panes) expect(pane.tabs.map((t) => t.id)).toContain(pane.activeId);
    expect(state.panes.map((p) => p.id)).toContain(state.focusedPane);
    // New tabs still get ids of their own.
    act(() => result.current.openPeek("concepts/c.md"));
    const after = result.current.state.panes.flatMap((p) => [p.id, ...p.tabs.map((t) => t.id)]);
    expect(new Set(after).size).toBe(after.length);
  });

  it("starts afresh for another main page", () => {
    const exists = () => true;
    const { result, rerender } = renderHook(({ rel }) => usePageTabs(rel, exists), {
      initialProps: { rel: MAIN },
    });
    act(() => result.current.openPeek("concepts/a.md"));
    rerender({ rel: "questions/other.md" });
    expect(relsOf(result.current.state)).toEqual([["questions/other.md"]]);
  });
});
