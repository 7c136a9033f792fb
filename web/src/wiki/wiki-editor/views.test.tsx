import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocNode } from "../page-markdown/document";
import { serializePageMarkdown } from "../page-markdown/markdown-serialize";
import { buildPageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";
import { readWikiFile, readWikiImage } from "../wiki-folder";
import { wikiTreeStore } from "../wiki-tree-store";
import { invalidatePageCache } from "./page-text-cache";
import { pressKey, renderEditorDrawn, reported, typeText } from "./test-editor";
import { WikiEditor } from "./WikiEditor";

vi.mock("../wiki-folder", async (original) => ({
  ...(await original<typeof import("../wiki-folder")>()),
  readWikiFile: vi.fn(),
  readWikiImage: vi.fn(),
}));

const page = (rel: string, type: PageType) => ({
  rel,
  type,
  title: rel.split("/").at(-1)!.replace(/\.md$/, ""),
});
const pages = [page("concepts/利率.md", "concept"), page("sources/央行报告.md", "source")];
const names = buildPageNameMap({ byRel: new Map(pages.map((p) => [p.rel, p])) });
const SOURCE_TEXT = "---\ntype: source\n---\n第一段 ^blk001\n\n第二段 ^blk002";

beforeEach(() => {
  wikiTreeStore.setState({ root: "/kb" });
  vi.mocked(readWikiFile).mockImplementation(async (_root, rel) => {
    if (rel === "sources/央行报告.md") return SOURCE_TEXT;
    throw new Error("not found");
  });
  invalidatePageCache("sources/央行报告.md");
});
afterEach(() => {
  wikiTreeStore.setState({ root: null });
  vi.useRealTimers();
});

describe("wiki link views", () => {
  it.each([
    ["[[利率]]", "利率", "concepts/利率.md", true],
    ["[[concepts/利率|利息]]", "利息", "concepts/利率.md", true],
    ["[[没有的页]]", "没有的页", "这个页面还不存在", false],
    ["[[book:b1|随笔]]", "随笔", "阅读《Essays》原文", true],
    ["[[book:b9]]", "book:b9", "原书当前不可用", false],
  ])("%s", async (body, label, title, live) => {
    const onOpenPage = vi.fn();
    const onOpenBook = vi.fn();
    await renderEditorDrawn({
      body,
      names,
      onOpenPage,
      onOpenBook,
      library: { books: [{ id: "b1", title: "Essays" }] },
    });
    const link = document.querySelector<HTMLElement>("[data-wiki-link-view]")!;
    expect([link.textContent, link.title, link.classList.contains("text-primary")]).toEqual([
      label,
      title,
      live,
    ]);
    // A press never moves the selection; a click opens what the link names.
    expect(fireEvent.mouseDown(link)).toBe(false);
    fireEvent.click(link, { ctrlKey: true });
    if (body.includes("book:b1")) expect(onOpenBook).toHaveBeenCalledWith("b1");
    else if (live)
      expect(onOpenPage).toHaveBeenCalledWith("concepts/利率.md", { background: true });
    else expect([onOpenPage.mock.calls.length, onOpenBook.mock.calls.length]).toEqual([0, 0]);
  });
});

describe("the page a view belongs to", () => {
  it("draws links, citations and excerpt lines again in place when the page names change", async () => {
    const body =
      '[[利率]] 与 [[央行报告#^blk001]]\n\n:::excerpt{src="sources/央行报告.md" block=blk002}\n摘录\n:::';
    const few = buildPageNameMap({ byRel: new Map() });
    const props = { body, rel: "concepts/测试.md", onChange: () => {} };
    const { rerender } = render(<WikiEditor {...props} names={few} />);
    await act(async () => {});
    const link = document.querySelector<HTMLElement>("[data-wiki-link-view]")!;
    const marker = document.querySelector<HTMLElement>("[data-citation] sup")!;
    const line = document.querySelector<HTMLElement>("[data-excerpt-source]")!;
    expect([link.title, marker.title, line.title]).toEqual([
      "这个页面还不存在",
      "来源页面不存在",
      "来源页面不存在",
    ]);
    // Views are plain DOM, none a React root of its own.
    expect(document.querySelector(".react-renderer, [data-node-view-wrapper]")).toBeNull();

    rerender(<WikiEditor {...props} names={names} />);
    await waitFor(() => expect(line.textContent).toBe("出自《央行报告》 · 第 2 段"));
    expect(document.querySelector("[data-wiki-link-view]")).toBe(link);
    expect([link.title, link.classList.contains("text-primary"), marker.title]).toEqual([
      "concepts/利率.md",
      true,
      "sources/央行报告.md",
    ]);
  });

  it("draws nothing again for names rebuilt alike, and a link again once its page moved", async () => {
    const props = { body: "[[利率]]", rel: "concepts/测试.md", onChange: () => {}, names };
    const { rerender } = render(<WikiEditor {...props} />);
    await act(async () => {});
    const link = document.querySelector<HTMLElement>("[data-wiki-link-view]")!;
    link.title = "as drawn";
    const rebuilt = (list: typeof pages) =>
      buildPageNameMap({ byRel: new Map(list.map((p) => [p.rel, { ...p }])) });
    rerender(<WikiEditor {...props} names={rebuilt(pages)} />);
    await act(async () => {});
    expect(link.title).toBe("as drawn");
    const moved = [page("concepts/金融/利率.md", "concept"), pages[1]!];
    rerender(<WikiEditor {...props} names={rebuilt(moved)} />);
    await waitFor(() => expect(link.title).toBe("concepts/金融/利率.md"));
  });
});

describe("citation markers", () => {
  const numbers = () =>
    [...document.querySelectorAll("[data-citation] sup")].map((s) => s.textContent);

  it("number the citations in document order and renumber after one is deleted", async () => {
    const { editor } = await renderEditorDrawn({
      body: "甲[[央行报告#^blk001]]乙[[央行报告#^blk001]]丙[[利率]]",
      names,
    });
    expect(numbers()).toEqual(["1", "2"]);
    act(() => {
      const first = editor.state.doc.firstChild!.child(1);
      expect(first.attrs.blockId).toBe("blk001");
      editor.commands.deleteRange({ from: 2, to: 2 + first.nodeSize });
    });
    await act(async () => {});
    expect(numbers()).toEqual(["1"]);
  });

  it("show the cited block on hover and can drop the citation", async () => {
    const { editor } = await renderEditorDrawn({ body: "见[[央行报告#^blk002]]。", names });
    const marker = document.querySelector("[data-citation] sup")!;
    expect((marker as HTMLElement).title).toBe("sources/央行报告.md");
    fireEvent.mouseEnter(marker);
    fireEvent.pointerEnter(marker);
    fireEvent.mouseMove(marker);
    await waitFor(() => expect(screen.getByText("第二段")).toBeTruthy(), { timeout: 2000 });
    fireEvent.click(screen.getByText("去掉出处"));
    expect(serializePageMarkdown(editor.getJSON() as DocNode)).toBe("见。");
  });
});

describe("containers, formulas and images", () => {
  it.each([
    ["cols=5", "2"],
    ["cols=3", "3"],
    ["", "2"],
    ["cols=1", "1"],
  ])("a grid with {%s} shows %s columns", async (attrs, cols) => {
    await renderEditorDrawn({ body: `:::grid${attrs ? `{${attrs}}` : ""}\n甲\n:::` });
    expect(document.querySelector(".wiki-container")!.getAttribute("data-cols")).toBe(cols);
  });

  it("names an excerpt's source page and the cited paragraph's number", async () => {
    const onOpenPage = vi.fn();
    await renderEditorDrawn({
      body: ':::excerpt{src="sources/央行报告.md" block=blk002}\n摘录\n:::\n\n:::excerpt{src=sources/无.md block=blk002}\n摘录\n:::',
      names,
      onOpenPage,
    });
    const [found, missing] = [
      ...document.querySelectorAll<HTMLElement>("[data-excerpt-source]"),
    ] as [HTMLElement, HTMLElement];
    await waitFor(() => expect(found.textContent).toBe("出自《央行报告》 · 第 2 段"));
    expect(found.title).toBe("sources/央行报告.md");
    fireEvent.click(screen.getByText("《央行报告》"));
    expect(onOpenPage).toHaveBeenCalledWith("sources/央行报告.md", { blockId: "blk002" });
    expect([missing.textContent, missing.title]).toEqual(["出自《无》", "来源页面不存在"]);
  });

  it("draws formulas with KaTeX and edits the source on a double click", async () => {
    const { editor } = await renderEditorDrawn({ body: "设 $x^2$ 为" });
    const math = document.querySelector<HTMLElement>("[data-wiki-math=inline] [title=双击改公式]")!;
    expect(math.querySelector(".katex")).toBeTruthy();
    fireEvent.doubleClick(math);
    const input = document.querySelector<HTMLInputElement>("[data-wiki-math] input")!;
    expect(input.value).toBe("x^2");
    fireEvent.change(input, { target: { value: "y_1" } });
    fireEvent.keyDown(input, { key: "Escape" });
    expect(serializePageMarkdown(editor.getJSON() as DocNode)).toBe("设 $x^2$ 为");
    fireEvent.doubleClick(document.querySelector("[title=双击改公式]")!);
    const again = document.querySelector<HTMLInputElement>("[data-wiki-math] input")!;
    fireEvent.change(again, { target: { value: "y_1" } });
    fireEvent.keyDown(again, { key: "Enter" });
    expect(serializePageMarkdown(editor.getJSON() as DocNode)).toBe("设 $y_1$ 为");
  });

  it("keeps what was typed into a display formula from the / menu, closed with Escape", async () => {
    const { editor, lastText } = await renderEditorDrawn();
    typeText(editor, "/gs");
    pressKey(editor, "Enter");
    const input = await waitFor(() =>
      document.querySelector<HTMLInputElement>("[data-wiki-math=block] input")!,
    );
    expect(input.value).toBe("");
    fireEvent.change(input, { target: { value: "a+b" } });
    fireEvent.keyDown(input, { key: "Escape" });
    await reported();
    expect(lastText()).toBe("$$\na+b\n$$");
  });

  it("draws a repeated formula each time, an error in place, and marks the selected one", async () => {
    const { editor } = await renderEditorDrawn({ body: "$x^2$ 和 $x^2$ 和 $\\frac{$" });
    const faces = [...document.querySelectorAll<HTMLElement>("[title=双击改公式]")];
    expect(faces.map((f) => !!f.querySelector(".katex"))).toEqual([true, true, false]);
    expect(faces[0]!.querySelector(".katex")).not.toBe(faces[1]!.querySelector(".katex"));
    expect(faces[2]!.querySelector(".katex-error")).toBeTruthy();
    act(() => {
      editor.commands.setNodeSelection(1);
    });
    expect(faces.map((f) => f.classList.contains("ring-2"))).toEqual([true, false, false]);
    // Editing one leaves the other drawing of the same formula as it was.
    fireEvent.doubleClick(faces[1]!);
    const input = document.querySelector<HTMLInputElement>("[data-wiki-math] input")!;
    fireEvent.change(input, { target: { value: "z" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(serializePageMarkdown(editor.getJSON() as DocNode)).toBe("$x^2$ 和 $z$ 和 $\\frac{$");
    expect(faces[0]!.querySelector(".katex")!.textContent).toContain("x");
  });

  it("reads a local image into a data address and says why another cannot be shown", async () => {
    vi.mocked(readWikiImage).mockImplementation(async (_root, rel) => {
      if (rel === "img/a.png") return "data:image/png;base64,AA==";
      throw new Error("missing");
    });
    await renderEditorDrawn({
      body: "![](../img/a.png) ![图注](../img/b.png) ![x](../../c.png)",
      rel: "sources/x.md",
    });
    await waitFor(() => expect(document.querySelector("[data-wiki-image] img")).toBeTruthy());
    const img = document.querySelector<HTMLImageElement>("[data-wiki-image] img")!;
    expect([img.src, img.title]).toEqual(["data:image/png;base64,AA==", "img/a.png"]);
    const texts = [...document.querySelectorAll("[data-wiki-image]")].map((e) => e.textContent);
    await waitFor(() => expect(texts.slice(1)).toEqual(["图片无法显示：图注", "图片无法显示：x"]));
  });
});
