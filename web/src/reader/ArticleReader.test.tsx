// @vitest-environment jsdom
import { act, render, screen, waitFor } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LibraryBook } from "@/library/types";
import type { NonEpubReaderHandle } from "./types";

const raw = vi.hoisted(() => ({ text: "" as string | Error | Promise<string> }));
const shell = vi.hoisted(() => ({ openExternalUrl: vi.fn(), appFetch: vi.fn(), invoke: vi.fn() }));
vi.mock("@/library/library-repository", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/library/library-repository")>()),
  getContentRawText: async () => {
    if (raw.text instanceof Error) throw raw.text;
    return await raw.text;
  },
  replaceArticleRawText: async (_id: string, expected: string, text: string) => {
    if (raw.text !== expected) return false;
    raw.text = text;
    return true;
  },
}));
vi.mock("@/lib/shell", () => ({
  isDesktopApp: () => true,
  openExternalUrl: shell.openExternalUrl,
  appFetch: shell.appFetch,
  invoke: shell.invoke,
  convertFileSrc: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
}));

const { ArticleReader } = await import("./ArticleReader");
const { articleImageFileName } = await import("@/import/article/article-images");

const book = (over: Partial<LibraryBook> = {}): LibraryBook => ({
  id: "a1",
  filePath: "",
  title: "T",
  author: "",
  language: "en",
  format: "article",
  sourceUrl: "https://site.example/post/1",
  createdAt: 0,
  topicId: null,
  topicSource: "ai",
  firstOpenedAt: null,
  ...over,
});

function show(over: Partial<LibraryBook> = {}, html?: string) {
  const onProgress = vi.fn();
  const ref = createRef<NonEpubReaderHandle>();
  const reader = (shown: Partial<LibraryBook>) => (
    <ArticleReader
      ref={ref}
      book={book(shown)}
      settings={{ fontFamily: "serif", fontSize: 18 }}
      onProgress={onProgress}
      onSelect={vi.fn()}
      html={html}
    />
  );
  const view = render(reader(over));
  // The same view given the book as the store holds it after a change.
  const update = (changed: Partial<LibraryBook>) => view.rerender(reader({ ...over, ...changed }));
  return { ...view, onProgress, ref, update };
}

beforeEach(() => {
  shell.openExternalUrl.mockReset().mockResolvedValue(undefined);
  shell.appFetch.mockReset().mockResolvedValue(new Response(new Blob(["img"])));
  shell.invoke.mockReset().mockRejectedValue("下载图片失败：HTTP 404");
  vi.spyOn(console, "warn").mockImplementation(() => {});
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => {
  delete (window as { __hostile?: unknown }).__hostile;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const HOSTILE = `
  <p onclick="window.__hostile=1">Intro <a href="javascript:window.__hostile=2">bad</a>
    <a href="/next">next</a> <a href="file:///etc/passwd">file</a></p>
  <script>window.__hostile = 3</script>
  <img src="x" onerror="window.__hostile=4">
  <svg><script>window.__hostile=5</script><a xlink:href="javascript:1"><text>s</text></a></svg>
  <iframe src="https://evil.example/"></iframe>
  <ul><li>one</li><li>two</li></ul><blockquote>q</blockquote>
  <img src="https://mmbiz.qpic.cn/pic.png"><img src="https://evil.example/?h=mmbiz.qpic.cn">`;

describe("ArticleReader", () => {
  it("shows stored hostile HTML inert: no scripts, handlers, frames or script links", async () => {
    raw.text = HOSTILE;
    const { container } = show();
    await screen.findByText("bad");
    const article = container.querySelector("article")!;
    expect(article.querySelector("script, iframe, svg")).toBeNull();
    expect(article.innerHTML).not.toMatch(/onerror|onclick|javascript:/i);
    expect((window as { __hostile?: unknown }).__hostile).toBeUndefined();

    // Links never navigate; only web and mail targets open, resolved against the article.
    for (const name of ["bad", "next", "file"]) act(() => screen.getByText(name).click());
    expect(shell.openExternalUrl.mock.calls).toEqual([["https://site.example/next"]]);

    // Only the hotlink-protected host goes through the HTTP bridge.
    await waitFor(() => expect(article.querySelector("img[src^='blob:']")).not.toBeNull());
    expect(shell.appFetch.mock.calls.map(([url]) => url)).toEqual([
      "https://mmbiz.qpic.cn/pic.png",
    ]);

    // p, li and blockquote are numbered in order.
    expect(
      [...article.querySelectorAll("[data-para-index]")].map((e) => e.tagName.toLowerCase()),
    ).toEqual(["p", "li", "li", "blockquote"]);
  });

  it("copies a stored article's remote images and shows the copies in place, not a feed item's", async () => {
    raw.text = `<p>a</p><img src=" http://cdn.example/a.png "><img src="https://cdn.example/gone.png">`;
    shell.invoke.mockImplementation(
      async (_cmd: string, args: { url: string; fileName: string }) => {
        if (args.url.includes("gone")) throw "下载图片失败：HTTP 404";
        return `/data/article_images/a1/${args.fileName}`;
      },
    );
    const { container } = show();
    await waitFor(() =>
      expect(container.querySelector("img")?.getAttribute("src")).toMatch(/^asset:/),
    );
    const [first, second] = container.querySelectorAll("img");
    const copy = `/data/article_images/a1/${articleImageFileName("http://cdn.example/a.png")}`;
    expect(first?.getAttribute("src")).toBe(`asset://localhost/${encodeURIComponent(copy)}`);
    expect(second?.getAttribute("src")).toBe("https://cdn.example/gone.png");
    expect(shell.invoke).toHaveBeenCalledWith("download_article_image", {
      url: "http://cdn.example/a.png",
      referer: "https://site.example/post/1",
      destDir: "a1",
      fileName: expect.stringMatching(/^[0-9a-f]{16}\.png$/),
    });

    shell.invoke.mockClear();
    raw.text = `<img src="http://cdn.example/b.png">`;
    show({ id: "f1" }, `<p>feed</p><img src="http://cdn.example/b.png">`);
    await screen.findByText("feed");
    expect(shell.invoke).not.toHaveBeenCalled();
  });

  it.each([
    ["a stored article", undefined],
    ["a feed item", "<p>Energy: $E=mc^2$.</p><ul><li>\\[a^2+b^2\\]</li></ul>"],
  ])("draws the TeX formulas of %s and MathML as it came", async (_, html) => {
    raw.text =
      "<p>Energy: $E=mc^2$.</p><ul><li>\\[a^2+b^2\\]</li></ul><p><math><mi>x</mi></math></p>";
    const { container } = show({}, html);
    await waitFor(() => expect(container.querySelectorAll(".katex").length).toBe(2));
    expect(container.querySelector(".katex-display")).not.toBeNull();
    expect(container.textContent).not.toContain("$E=mc^2$");
    expect(container.querySelector("article > div > p > math > mi")?.textContent).toBe(
      html ? undefined : "x",
    );
    // Numbered after the formulas are drawn: KaTeX's own markup adds no paragraph.
    expect(
      [...container.querySelectorAll("[data-para-index]")].map((e) => e.tagName.toLowerCase()),
    ).toEqual(html ? ["p", "li"] : ["p", "li", "p"]);
  });

  it("turns plain text into paragraphs and reports paragraph positions", async () => {
    raw.text =
      "第一段的正文足够长，超过二十五个字符的长度限制了吧对吧。\n短句\n第二段的正文同样足够长，超过二十五个字符的长度限制。";
    const { container, onProgress, ref } = show();
    await waitFor(() => expect(container.querySelectorAll("p[data-para-index]").length).toBe(2));
    expect(onProgress).toHaveBeenLastCalledWith("para:0", 0);
    expect(ref.current?.getCurrentPosition()).toBe("para:0");

    ref.current?.jumpTo("para:1");
    const second = container.querySelector('[data-para-index="1"]')!;
    expect(second.classList.contains("article-jump-highlight")).toBe(true);
    ref.current?.jumpTo("page:1");
    ref.current?.removeHighlight();
    expect(container.querySelector(".article-jump-highlight")).toBeNull();
  });

  it("draws a long plain text around what is in view, numbered as a whole, and jumps far into it", async () => {
    // jsdom lays nothing out: each drawn row measures 300 px, and the scroll events a
    // browser sends after a jump are sent by hand.
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
      this: HTMLElement,
    ) {
      return this.classList.contains("article-text-row") ? 300 : 0;
    });
    const paragraph = (i: number) =>
      `Paragraph ${i}: ${"the tide comes in and goes out. ".repeat(8)}`.trim();
    // Short lines join the paragraph above: the last numbered one grows to 20,000 units more.
    const giant = "第一行很短\n".repeat(4000);
    raw.text = [
      ...Array.from({ length: 2000 }, (_, i) => paragraph(i)),
      giant,
      "The end of the text, long enough to be a paragraph of its own.",
    ].join("\n");
    const { container, ref } = show();
    await waitFor(() => expect(container.querySelector('[data-para-index="0"]')).not.toBeNull());
    const drawn = () => [...container.querySelectorAll<HTMLElement>("[data-para-index]")];
    expect(drawn().length).toBeLessThan(200);
    expect(drawn()[0]?.textContent).toBe(paragraph(0));
    expect(drawn().map((e) => Number(e.dataset.paraIndex))).toEqual(drawn().map((_, i) => i));

    const area = container.querySelector<HTMLElement>(".article-reader")!;
    act(() => ref.current?.jumpTo("para:1500"));
    act(() => void area.dispatchEvent(new Event("scroll")));
    await waitFor(() =>
      expect(
        container
          .querySelector('[data-para-index="1500"]')
          ?.classList.contains("article-jump-highlight"),
      ).toBe(true),
    );
    expect(container.querySelector('[data-para-index="1500"]')?.textContent).toBe(paragraph(1500));
    expect(drawn().length).toBeLessThan(200);
    act(() => ref.current?.removeHighlight());
    await waitFor(() => expect(container.querySelector(".article-jump-highlight")).toBeNull());

    // That paragraph is drawn in pieces that all carry its number.
    act(() => ref.current?.jumpTo("para:1999"));
    act(() => void area.dispatchEvent(new Event("scroll")));
    await waitFor(() =>
      expect(container.querySelectorAll('[data-para-index="1999"]').length).toBeGreaterThan(1),
    );
    const pieces = [...container.querySelectorAll('[data-para-index="1999"]')];
    expect(
      (paragraph(1999) + giant.replaceAll("\n", "")).startsWith(
        pieces.map((e) => e.textContent).join(""),
      ),
    ).toBe(true);
  });

  it("shows a text file's text as text, whatever it holds, and other stored text with a < as HTML", async () => {
    raw.text =
      "This program comes with ABSOLUTELY NO WARRANTY; see <https://www.gnu.org/licenses/>.\n" +
      "If a < b and b < c then a < c, which every reader of this file should know by now.";
    const textFile = show({ id: "t1", filePath: "/home/u/GPL 说明.TXT", sourceUrl: undefined });
    await waitFor(() =>
      expect(textFile.container.querySelectorAll("p[data-para-index]").length).toBe(2),
    );
    expect(textFile.container.textContent).toContain("see <https://www.gnu.org/licenses/>.");
    expect(textFile.container.textContent).toContain("If a < b and b < c");
    textFile.unmount();

    const page = show({ id: "w1", filePath: "https://site.example/notes.txt" });
    await waitFor(() => expect(page.container.textContent).toContain("ABSOLUTELY"));
    expect(page.container.textContent).not.toContain("<https://www.gnu.org/licenses/>");
  });

  it.each([
    ["an empty row", ""],
    ["a failed read", new Error("db down")],
  ])("shows 暂无内容 for %s and reports para:0", async (_, text) => {
    raw.text = text;
    const { onProgress } = show();
    await screen.findByText("暂无内容");
    expect(onProgress).toHaveBeenLastCalledWith("para:0", 0);
  });

  it("shows given html instead of the stored text", async () => {
    raw.text = "<p>stored</p>";
    show({}, "<p>given</p><script>window.__hostile=1</script>");
    expect(screen.getByText("given")).toBeTruthy();
    expect(screen.queryByText("stored")).toBeNull();
  });
});

// A layout the test moves frame by frame, since jsdom lays nothing out. A paragraph's top in
// the view is where its row puts it (in an HTML article, 100 px a paragraph), lower by 10 px
// for each of the first `moving` frames still to come (fonts and rows measured late still
// shifting it), less the view's scroll. The frames count from the first one asked for, and
// the browser's scroll event comes before each frame's callbacks, as in a browser.
function movingLayout(moving: number) {
  let frames = 0;
  let waiting = new Map<number, FrameRequestCallback>();
  let ids = 0;
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    waiting.set(++ids, cb);
    return ids;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => waiting.delete(id));
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.classList.contains("article-text-row") ? 300 : 0;
  });
  const rect = Element.prototype.getBoundingClientRect;
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const para = this.getAttribute("data-para-index");
    const area = this.closest(".article-reader");
    if (para === null || !area) return rect.call(this);
    const row = this.closest<HTMLElement>(".article-text-row");
    const placed = row
      ? Number(/translateY\((-?[\d.]+)px\)/.exec(row.style.transform)?.[1])
      : Number(para) * 100;
    const top = placed + Math.max(0, moving - frames) * 10 - area.scrollTop;
    return DOMRect.fromRect({ x: 0, y: top, width: 600, height: 100 });
  });
  return {
    // One frame, after the tasks already due (timers, loads) have run.
    async frame() {
      await act(() => new Promise((resolve) => setTimeout(resolve, 1)));
      const due = [...waiting.values()];
      waiting = new Map();
      if (due.length > 0 || frames > 0) frames++;
      act(() => {
        document.querySelector(".article-reader")?.dispatchEvent(new Event("scroll"));
        for (const cb of due) cb(performance.now());
      });
    },
    moving: () => frames < moving,
    topOf: (para: number) =>
      document.querySelector(`[data-para-index="${para}"]`)?.getBoundingClientRect().top,
  };
}

// Paragraphs of about 1,600 units, one to a row of a long text.
const longTextOf = (count: number) =>
  Array.from(
    { length: count },
    (_, i) => `Paragraph ${i}: ${"the tide comes in and goes out. ".repeat(50)}`,
  ).join("\n");
const articleOf = (count: number) =>
  Array.from({ length: count }, (_, i) => `<p>Paragraph ${i} of the article.</p>`).join("");

describe("ArticleReader's saved place", () => {
  // Frames enough for any of these layouts to settle; a loop stops at the first report.
  const FRAMES = 2000;

  it.each([
    ["an HTML article", articleOf(50), 30, 60],
    ["a long text", longTextOf(100), 70, 70],
  ])(
    "brings back %s's saved paragraph after a slow load and a layout still moving, and reports nothing before it is back",
    async (_, text, para, percent) => {
      const layout = movingLayout(60);
      let load = (_: string) => {};
      raw.text = new Promise<string>((resolve) => (load = resolve));
      const { onProgress, update } = show({
        progress: { progressPercent: 40, cfiPosition: `para:${para}` },
      });
      await layout.frame();
      // Whatever is saved while the view loads (the book as the store holds it changes), the
      // place it brings back is the one saved when it opened.
      update({ progress: { progressPercent: 1, cfiPosition: "para:0" } });
      load(text);
      for (let i = 0; i < FRAMES && onProgress.mock.calls.length === 0; i++) await layout.frame();

      expect(onProgress.mock.calls[0]).toEqual([`para:${para}`, percent]);
      // It is there once the layout has stopped moving too.
      while (layout.moving()) await layout.frame();
      expect(Math.abs(layout.topOf(para)!)).toBeLessThan(1);
    },
  );

  it.each([
    ["an HTML article", articleOf(50)],
    ["a long text", longTextOf(100)],
  ])("reports the place shown when %s no longer has the saved paragraph", async (_, text) => {
    const layout = movingLayout(0);
    raw.text = text;
    const { onProgress } = show({ progress: { progressPercent: 40, cfiPosition: "para:999" } });
    for (let i = 0; i < FRAMES && onProgress.mock.calls.length === 0; i++) await layout.frame();
    expect(onProgress.mock.calls[0]).toEqual(["para:0", 0]);
  });

  it("gives way to the reader scrolling before the saved paragraph is back, and reports from then on", async () => {
    const layout = movingLayout(1000);
    raw.text = longTextOf(100);
    const { container, onProgress } = show({
      progress: { progressPercent: 40, cfiPosition: "para:70" },
    });
    const area = () => container.querySelector<HTMLElement>(".article-reader");
    // Under way: the view is scrolled towards the paragraph.
    for (let i = 0; i < FRAMES && !(area()?.scrollTop ?? 0); i++) await layout.frame();
    await layout.frame();
    expect(onProgress).not.toHaveBeenCalled();

    act(() => void area()!.dispatchEvent(new WheelEvent("wheel", { deltaY: 120 })));
    await waitFor(() => expect(onProgress).toHaveBeenCalled());
    const left = area()!.scrollTop;
    for (let i = 0; i < 5; i++) await layout.frame();
    expect(area()!.scrollTop).toBe(left);
  });
});
