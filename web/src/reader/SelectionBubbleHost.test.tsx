// The translation card closes with a press outside it and when the view hosting it goes away
// (the bubble's state is shared by every reader, so another view would draw it).
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createRef } from "react";
import { CLOSED_BUBBLE } from "./translation-store";
import { SelectionBubbleHost, type SelectionBubbleHostModel } from "./SelectionBubbleHost";

function host(visible: boolean) {
  const vm: SelectionBubbleHostModel = {
    bubble: { ...CLOSED_BUBBLE, visible, selectedText: "tide", error: "翻译解析失败，请重试" },
    closeBubble: vi.fn(),
    handleActionBarTranslate: vi.fn(),
    handleActionBarSave: vi.fn(),
    handleSaveTranslation: vi.fn(),
    handleRetryTranslation: vi.fn(),
  };
  const view = render(<SelectionBubbleHost vm={vm} sizeElement={createRef()} />);
  return { vm, ...view };
}

describe("the translation card's host", () => {
  it("closes the card on a press outside it, not on one inside", () => {
    const { vm } = host(true);
    fireEvent.pointerDown(screen.getByRole("dialog", { name: "翻译" }).querySelector("p")!);
    expect(vm.closeBubble).not.toHaveBeenCalled();
    fireEvent.pointerDown(document.body);
    expect(vm.closeBubble).toHaveBeenCalledTimes(1);
  });

  it("closes the bubble when the view goes away, and ignores presses while no card shows", () => {
    const { vm, unmount } = host(false);
    fireEvent.pointerDown(document.body);
    expect(vm.closeBubble).not.toHaveBeenCalled();
    unmount();
    expect(vm.closeBubble).toHaveBeenCalledTimes(1);
  });
});
