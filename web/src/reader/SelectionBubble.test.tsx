// The bubble's two views: the action bar at a selection and the translation card.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { CLOSED_BUBBLE, type BubbleState } from "@/reader/translation-store";
import { SelectionBubble } from "./SelectionBubble";
import { TRUNCATED_NOTE, TranslationCard } from "./TranslationCard";

const card = (patch: Partial<BubbleState>, size = { width: 800, height: 600 }) => {
  const handlers = { onSave: vi.fn(), onClose: vi.fn(), onRetry: vi.fn() };
  render(
    <TranslationCard
      bubble={{ ...CLOSED_BUBBLE, visible: true, x: 400, y: 300, yBottom: 320, ...patch }}
      containerWidth={size.width}
      containerHeight={size.height}
      {...handlers}
    />,
  );
  return handlers;
};

describe("SelectionBubble", () => {
  it("offers both actions and keeps a press on it from the page and the selection", async () => {
    const onTranslate = vi.fn();
    const onSave = vi.fn();
    const onPagePress = vi.fn();
    render(
      <div onMouseDown={onPagePress}>
        <SelectionBubble
          x={400}
          y={300}
          yBottom={320}
          containerWidth={800}
          onTranslate={onTranslate}
          onSave={onSave}
          hint="高亮后自动收进资料库"
        />
      </div>,
    );
    const bar = screen.getByRole("toolbar", { name: "划词操作" });
    expect(fireEvent.mouseDown(bar)).toBe(false); // default prevented: focus and selection stay
    expect(onPagePress).not.toHaveBeenCalled();
    await userEvent.click(screen.getByTitle("翻译"));
    await userEvent.click(screen.getByTitle("收藏"));
    expect(onTranslate).toHaveBeenCalledTimes(1);
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(screen.getByText("高亮后自动收进资料库")).toBeTruthy();
  });
});

describe("TranslationCard", () => {
  it.each<[string, number, string]>([
    ["a word", 20, "280px"],
    ["a sentence", 21, "280px"],
    ["a paragraph", 181, "380px"],
  ])("is sized for %s", (_kind, length, width) => {
    card({ selectedText: "a".repeat(length), loading: true });
    expect(screen.getByRole("dialog", { name: "翻译" }).style.width).toBe(width);
  });

  it("cuts a one-line header after 60 characters", () => {
    card({ selectedText: "b".repeat(70), loading: true });
    expect(screen.getByText(`${"b".repeat(60)}…`)).toBeTruthy();
  });

  it("shows loading lines, the error with a retry, then the result with its save control", async () => {
    const text = "x".repeat(95);
    card({ selectedText: text, loading: true });
    expect(screen.getByRole("status").children).toHaveLength(4);
    expect(screen.queryByText("收藏")).toBeNull();

    cleanup();
    let h = card({ selectedText: text, error: "timed out" });
    await userEvent.click(screen.getByRole("button", { name: "重试" }));
    expect(h.onRetry).toHaveBeenCalledTimes(1);

    cleanup();
    h = card({
      selectedText: "serendipity",
      result: {
        translation: "意外\n发现",
        partOfSpeech: "noun",
        explanation: "偶然",
        truncated: true,
      },
    });
    expect(screen.getByText("noun · 偶然")).toBeTruthy();
    expect(screen.getByText(TRUNCATED_NOTE)).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "收藏" }));
    expect(h.onSave).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(h.onClose).toHaveBeenCalledTimes(1);

    cleanup();
    card({ selectedText: "serendipity", result: { translation: "意外发现" }, savedId: "row-1" });
    expect(screen.getByText("已收藏")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "收藏" })).toBeNull();
  });

  it("shows nothing while the bubble's card is closed", () => {
    card({ visible: false, selectedText: "word" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
