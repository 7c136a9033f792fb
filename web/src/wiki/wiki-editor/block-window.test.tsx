import type { Editor } from "@tiptap/core";
import { act, cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { blockWindowKey, LONG_PAGE_BLOCKS } from "./block-window";
import { covers } from "./block-window-layout";
import { pressKey, renderEditor, reported, typeText } from "./test-editor";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const COUNT = 1000;
const longBody = (count = COUNT) =>
  Array.from({ length: count }, (_, i) => `第 ${i} 段 ^b${String(i).padStart(5, "0")}`).join(
    "\n\n",
  );

const rangesOf = (editor: Editor) => blockWindowKey.getState(editor.state)?.ranges ?? null;
const drawn = (editor: Editor, index: number) => {
  const ranges = rangesOf(editor);
  return ranges === null || covers(ranges, { from: index, to: index + 1 });
};
// The hiding rules in force for this editor's blocks.
const rulesOf = (editor: Editor) => {
  const scope = `[data-block-window="${editor.view.dom.getAttribute("data-block-window")}"]`;
  return [...document.head.querySelectorAll("style")]
    .map((s) => s.textContent ?? "")
    .filter((text) => text.includes(scope));
};
// The document position of the text inside top-level block `index`.
const inside = (editor: Editor, index: number) => {
  let pos = 0;
  editor.state.doc.forEach((_node, offset, i) => {
    if (i === index) pos = offset + 1;
  });
  return pos;
};

describe("a long page drawn in a window", () => {
  it("draws its opening and its last block, keeping every block in the page", () => {
    const { editor } = renderEditor({ body: longBody() });
    const ranges = rangesOf(editor)!;
    expect(ranges[0]!.from).toBe(0);
    expect(ranges.at(-1)).toEqual({ from: COUNT - 1, to: COUNT });
    expect(drawn(editor, COUNT / 2)).toBe(false);
    expect(editor.state.doc.childCount).toBe(COUNT);
    expect(editor.view.dom.querySelectorAll(":scope > p")).toHaveLength(COUNT);
    expect(rulesOf(editor)).toEqual([expect.stringContaining("display: none")]);
  });

  it("draws the blocks around a selection moved far away, with a spacer before them", () => {
    const { editor } = renderEditor({ body: longBody() });
    act(() => {
      editor.commands.setTextSelection(inside(editor, 500));
    });
    for (const i of [498, 500, 502]) expect(drawn(editor, i)).toBe(true);
    expect(drawn(editor, 505)).toBe(false);
    const block = editor.view.nodeDOM(inside(editor, 498) - 1) as HTMLElement;
    expect(block.previousElementSibling?.classList.contains("wiki-block-spacer")).toBe(true);
  });

  it("keeps its window through typing and reports the whole page", async () => {
    const { editor, lastText } = renderEditor({ body: longBody() });
    act(() => {
      editor.commands.setTextSelection(inside(editor, 500));
    });
    const before = rangesOf(editor);
    typeText(editor, "插");
    expect(rangesOf(editor)).toBe(before);
    await reported();
    expect(lastText()).toContain("\n\n插第 500 段 ^b00500\n\n第 501 段");
    expect(lastText()!.split("\n\n")).toHaveLength(COUNT);
  });

  it("follows blocks split and joined before it: the last block stays the drawn one", () => {
    const { editor } = renderEditor({ body: longBody() });
    act(() => {
      editor.commands.setTextSelection(inside(editor, 3) + 2);
    });
    pressKey(editor, "Enter");
    expect(editor.state.doc.childCount).toBe(COUNT + 1);
    expect(rangesOf(editor)!.at(-1)).toEqual({ from: COUNT, to: COUNT + 1 });
    pressKey(editor, "Backspace");
    expect(rangesOf(editor)!.at(-1)).toEqual({ from: COUNT - 1, to: COUNT });
  });

  it("draws a block being located", () => {
    vi.useFakeTimers();
    const onLocated = vi.fn();
    const { editor } = renderEditor({
      body: longBody(),
      locate: { blockId: "b00700", seq: 1 },
      onLocated,
    });
    act(() => {
      vi.advanceTimersByTime(0);
    });
    expect(drawn(editor, 700)).toBe(true);
    expect(onLocated).toHaveBeenCalledTimes(1);
  });

  it("is drawn whole once it is short again", () => {
    const { editor } = renderEditor({ body: longBody() });
    act(() => {
      editor.commands.setContent("<p>短</p>");
    });
    expect(rangesOf(editor)).toBeNull();
    expect(rulesOf(editor)).toEqual([]);
  });
});

describe("pages drawn whole", () => {
  it.each([
    ["a page of no more blocks than the limit", { body: longBody(LONG_PAGE_BLOCKS) }],
    [
      "a topic document, however long",
      {
        document: {
          type: "doc",
          content: Array.from({ length: COUNT }, (_, i) => ({
            type: "paragraph",
            content: [{ type: "text", text: `段 ${i}` }],
          })),
        },
      },
    ],
  ])("%s", (_name, props) => {
    const { editor } = renderEditor(props);
    expect(rangesOf(editor)).toBeNull();
    expect(rulesOf(editor)).toEqual([]);
  });
});
