import { fireEvent, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useReaderKeyboard, type ReaderKeyboardOptions } from "./reader-keyboard";
import type { BubbleState } from "./translation-store";

function keys(rightToLeft: boolean) {
  const turns: string[] = [];
  const options: ReaderKeyboardOptions = {
    goNext: () => turns.push("next"),
    goPrev: () => turns.push("prev"),
    onClose: vi.fn(),
    tocOpen: false,
    setTocOpen: vi.fn(),
    settingsOpen: false,
    immersive: false,
    setImmersive: vi.fn(),
    bubble: { showActionBar: false, visible: false } as BubbleState,
    closeBubble: vi.fn(),
    rightToLeft,
  };
  renderHook(() => useReaderKeyboard(options));
  return turns;
}

describe("the reader's page keys", () => {
  it.each([
    [false, ["next", "prev", "next", "prev"]],
    // A book read right to left turns forward to the left; up and down stay as they are.
    [true, ["prev", "next", "next", "prev"]],
  ])("right to left %s: ArrowRight, ArrowLeft, ArrowDown, ArrowUp turn %j", (rtl, expected) => {
    const turns = keys(rtl);
    for (const key of ["ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp"])
      fireEvent.keyDown(window, { key });
    expect(turns).toEqual(expected);
  });
});
