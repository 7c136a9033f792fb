import { describe, expect, it } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { usePageStack } from "./page-stack";
import { QUESTIONS_ROUTE, LIBRARY_ROUTE, activeTabOf, type PageRoute } from "./page-route";

const reader = (bookId: string): PageRoute => ({ page: "reader", bookId });

describe("page stack", () => {
  it.each<[string, (s: ReturnType<typeof usePageStack>) => void, PageRoute[]]>([
    ["back on a one-entry stack changes nothing", (s) => s.back(), [QUESTIONS_ROUTE]],
    [
      "replace on a one-entry stack swaps the only entry",
      (s) => s.replace(LIBRARY_ROUTE),
      [LIBRARY_ROUTE],
    ],
    [
      "several operations in one turn all land, in order",
      (s) => {
        s.push(LIBRARY_ROUTE);
        s.push(reader("a"));
        s.replace(reader("b"));
        s.push({ page: "feedManager" });
        s.back();
      },
      [QUESTIONS_ROUTE, LIBRARY_ROUTE, reader("b")],
    ],
    [
      "reset makes the stack the single route",
      (s) => {
        s.push(reader("a"));
        s.reset(LIBRARY_ROUTE);
      },
      [LIBRARY_ROUTE],
    ],
  ])("%s", (_name, ops, expected) => {
    const { result } = renderHook(() => usePageStack(QUESTIONS_ROUTE));
    act(() => ops(result.current));
    expect(result.current.stack).toEqual(expected);
    expect(result.current.current).toEqual(expected[expected.length - 1]);
    expect(result.current.canBack).toBe(expected.length > 1);
  });

  it("marks the tab of the topmost tab route as active", () => {
    expect(activeTabOf([QUESTIONS_ROUTE, LIBRARY_ROUTE, reader("a")])).toBe("library");
    expect(activeTabOf([LIBRARY_ROUTE, QUESTIONS_ROUTE, { page: "wiki", rel: "q.md" }])).toBe(
      "questions",
    );
    expect(activeTabOf([{ page: "feedManager" }])).toBe("questions");
  });
});
