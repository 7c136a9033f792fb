import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import {
  chooseOpen,
  followPage,
  initialSidebarState,
  useSidebarState,
  SIDEBAR_OPEN_KEY,
  type SidebarState,
} from "./sidebar-state";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("sidebar state", () => {
  it.each([
    ["false", false],
    ["true", true],
    ["0", true],
    ["", true],
    [null, true],
  ])("stored %j starts it open: %s", (stored, open) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_OPEN_KEY, stored);
    expect(initialSidebarState()).toEqual({ open, remembered: null });
  });

  it("starts open when web storage throws", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(initialSidebarState().open).toBe(true);
  });

  // Steps: "reader"/"page" move the current page; true/false is the user's choice.
  it.each<[string, boolean, (boolean | "reader" | "page")[], SidebarState]>([
    [
      "entering a reader collapses and remembers",
      true,
      ["reader"],
      { open: false, remembered: true },
    ],
    ["leaving restores", true, ["reader", "page"], { open: true, remembered: null }],
    [
      "reader to reader keeps the remembered state",
      true,
      ["reader", "reader", "page"],
      { open: true, remembered: null },
    ],
    [
      "a choice while reading is also what reading ends with",
      true,
      ["reader", true, "reader", "page"],
      { open: true, remembered: null },
    ],
    [
      "collapsed before reading stays collapsed",
      false,
      ["reader", "page"],
      { open: false, remembered: null },
    ],
    [
      "closing while reading survives leaving",
      true,
      ["reader", true, false, "page"],
      { open: false, remembered: null },
    ],
    [
      "a choice outside reading remembers nothing",
      false,
      [true, "page"],
      { open: true, remembered: null },
    ],
  ])("%s", (_n, open, steps, expected) => {
    let s: SidebarState = { open, remembered: null };
    for (const step of steps)
      s = typeof step === "boolean" ? chooseOpen(s, step) : followPage(s, step === "reader");
    expect(s).toEqual(expected);
  });

  it("stores the user's choices but never the automatic collapse", () => {
    const { result, rerender } = renderHook(({ reading }) => useSidebarState(reading), {
      initialProps: { reading: false },
    });
    rerender({ reading: true });
    expect(result.current.open).toBe(false);
    expect(localStorage.getItem(SIDEBAR_OPEN_KEY)).toBeNull();
    act(() => result.current.setSidebarOpen(true));
    rerender({ reading: false });
    expect(result.current.open).toBe(true);
    expect(localStorage.getItem(SIDEBAR_OPEN_KEY)).toBe("true");
  });
});
