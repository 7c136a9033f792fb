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
