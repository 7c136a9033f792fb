// The timed chrome of the reading stage: the cover, the nav pill and the page buttons.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { coverColor, coverPhaseTimer, useReaderChromeState } from "./reader-chrome";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("coverPhaseTimer", () => {
  it("stays at least 1.2 s, even when the book is ready earlier, then fades for 0.7 s", () => {
    const { result, rerender } = renderHook(({ ready }) => coverPhaseTimer(ready, null), {
      initialProps: { ready: false },
    });
    advance(300);
    rerender({ ready: true });
    advance(899);
    expect(result.current).toBe("show");
    advance(1);
    expect(result.current).toBe("fade");
    advance(699);
    expect(result.current).toBe("fade");
    advance(1);
    expect(result.current).toBe("done");
  });

  it("fades at once after a load error, and at once when the book is ready late", () => {
    const failed = renderHook(() => coverPhaseTimer(false, "broken"));
    advance(0);
    expect(failed.result.current).toBe("fade");
    const late = renderHook(({ ready }) => coverPhaseTimer(ready, null), {
      initialProps: { ready: false },
    });
    advance(2000);
    late.rerender({ ready: true });
    advance(0);
    expect(late.result.current).toBe("fade");
  });
});

describe("useReaderChromeState", () => {
  it("hides the pill 1.2 s and a button 0.8 s after leaving, unless shown again", () => {
    const { result } = renderHook(() => useReaderChromeState());
    act(() => {
      result.current.showNav();
      result.current.showLeftBtn();
    });
    act(() => {
      result.current.scheduleHide();
      result.current.hideLeftBtn();
    });
    advance(799);
    expect(result.current.leftBtnVisible).toBe(true);
    advance(1);
    expect(result.current.leftBtnVisible).toBe(false);
    act(() => result.current.showNav());
    advance(2000);
    expect(result.current.navVisible).toBe(true);
    act(() => result.current.scheduleHide());
    advance(1200);
    expect(result.current.navVisible).toBe(false);
  });
});

describe("coverColor", () => {
  it.each<[string, string]>([
    ["", "#1a1a2e"],
    ["a", "#16213e"], // 97 mod 8 = 1
    ["ab", "#16213e"], // 97 × 31 + 98 = 3105, mod 8 = 1
    ["b", "#1a472a"], // 98 mod 8 = 2
    // A long title wraps in 32 bits to a negative hash (-307186619): its absolute value counts.
    ["三体：地球往事三部曲之一 The Three-Body Problem", "#2d1b69"],
  ])("%j gets %s", (title, color) => {
    expect(coverColor(title)).toBe(color);
  });
});
