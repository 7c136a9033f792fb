import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, describe, expect, it, vi } from "vitest";
import { serializePageMarkdown } from "../page-markdown/markdown-serialize";
import type { DocNode } from "../page-markdown/document";
import { buildPageNameMap } from "../index/page-names";
import { openEditorsOf } from "./open-editors";
import { caretToEnd, pressKey, renderEditor, reported, typeText } from "./test-editor";
import { WikiEditor, type WikiEditorHandle } from "./WikiEditor";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));

const menu = () => document.querySelector("[data-slash-menu]");
const menuIds = () =>
  [...document.querySelectorAll("[data-slash-item]")].map((e) => e.getAttribute("data-slash-item"));
const markdownOf = (editor: { getJSON(): unknown }) =>
  serializePageMarkdown(editor.getJSON() as DocNode);

afterEach(() => vi.useRealTimers());

describe("when typing / opens the insert menu", () => {
  it.each([
    ["at the start of a paragraph", "", true],
    ["after a space", "word ", true],
    ["directly after a letter", "word", false],
    ["after a wiki link", "see [[A]]", true],
    ["inside a code block", "```\ncode \n```", false],
  ])("%s", (_name, body, opens) => {
    const { editor } = renderEditor({ body });
    act(() => {
      editor.commands.focus(body.startsWith("```") ? 3 : "end");
    });
    typeText(editor, "/");
    expect(menu() !== null).toBe(opens);
  });

  it("follows the query, closes at a space and on Escape, keeping the typed text", () => {
    const onSuggestingChange = vi.fn();
    const { editor } = renderEditor({ onSuggestingChange });
    typeText(editor, "/标题");
    expect(menuIds()).toEqual(["heading2", "heading3"]);
    expect(onSuggestingChange).toHaveBeenLastCalledWith(true);
    typeText(editor, " ");
    expect(menu()).toBeNull();
    expect(onSuggestingChange).toHaveBeenLastCalledWith(false);

    typeText(editor, "/zz");
    expect(screen.getByText("没有匹配的内容，试试其他关键词")).toBeTruthy();
    pressKey(editor, "Escape");
    expect(menu()).toBeNull();
    expect(markdownOf(editor)).toBe("/标题 /zz");
  });

  it("moves the active entry with wrap-around and runs it with Enter, removing the query", async () => {
    const { editor, lastText } = renderEditor({ kind: "output" });
    typeText(editor, "/h");
    const active = () =>
      document
        .querySelector("[data-slash-item][data-selected=true]")
        ?.getAttribute("data-slash-item");
    expect(active()).toBe("heading1");
    pressKey(editor, "ArrowUp");
    expect(active()).toBe("mathBlock");
    pressKey(editor, "ArrowDown");
    pressKey(editor, "ArrowDown");
    expect(active()).toBe("heading2");
    // A new query starts again at the first entry.
    typeText(editor, "3");
    expect(active()).toBe("heading3");
    pressKey(editor, "Enter");
    expect(menu()).toBeNull();
    typeText(editor, "小节");
    await reported();
    expect(lastText()).toBe("### 小节");
  });

  it("runs an entry on a pointer press without taking the focus", async () => {
    const { editor, lastText } = renderEditor();
    typeText(editor, "/");
    // A prevented press leaves the focus where it is.
    expect(fireEvent.mouseDown(document.querySelector('[data-slash-item="bulletList"]')!)).toBe(
      false,
    );
    typeText(editor, "一项");
    await reported();
    expect(lastText()).toBe("- 一项");
  });

  it("offers the module entry only in topic mode and inserts it with a paragraph after it", async () => {
    const onDocumentChange = vi.fn();
    const { editor } = renderEditor({
      document: { type: "doc", content: [{ type: "paragraph" }] },
      onDocumentChange,
    });
    typeText(editor, "/mk");
    expect(menuIds()).toEqual(["interactiveModule"]);
    pressKey(editor, "Enter");
    await reported();
    const doc = onDocumentChange.mock.lastCall![0] as DocNode;
    expect(doc.content!.map((n) => n.type)).toEqual(["interactiveModule", "paragraph"]);
    expect(doc.content![0]!.attrs!.format).toBe("react");
  });

  it("opens a display formula from the menu straight into an empty input", async () => {
    const { editor } = renderEditor();
    typeText(editor, "/gs");
    pressKey(editor, "Enter");
    await act(async () => {});
    const input = document.querySelector<HTMLInputElement>("[data-wiki-math] input")!;
    expect(input.value).toBe("");
    fireEvent.blur(input);
    expect(document.querySelector("[data-wiki-math] input")).toBeNull();
    expect(markdownOf(editor)).toBe("$$\n\n$$");
  });

  it("inserts an image from the image box, and nothing for a blank entry", () => {
    const { editor } = renderEditor();
    typeText(editor, "/img");
    pressKey(editor, "Enter");
    const input = screen.getByPlaceholderText("图片路径或网址，回车插入");
    fireEvent.change(input, { target: { value: "  ../img/a.png " } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.queryByPlaceholderText("图片路径或网址，回车插入")).toBeNull();
    expect(markdownOf(editor)).toBe("![](../img/a.png)");
  });
});

describe("the editor's change reports and shortcuts", () => {
  it("draws the page once: asking for the node views again keeps what is drawn", () => {
    const { editor } = renderEditor({ body: "段落 $x$ 与 [[页面]]\n\n:::note\n提示\n:::" });
    const drawn = [...editor.view.dom.children];
    act(() => editor.createNodeViews());
    expect([...editor.view.dom.children].every((child, i) => child === drawn[i])).toBe(true);
  });

  it("reports Markdown after each change and nothing when read-only", async () => {
    const { editor, onChange } = renderEditor({ body: "# 标题\n\n正文" });
    caretToEnd(editor);
    typeText(editor, "。");
    typeText(editor, "！");
    await reported();
    // The changes made before the report is taken come as one.
    expect(onChange.mock.calls).toEqual([["# 标题\n\n正文。！"]]);

    const readOnly = renderEditor({ body: "x", readOnly: true, rel: "concepts/只读.md" });
    expect(openEditorsOf("concepts/只读.md")).toEqual([]);
    expect(readOnly.container.querySelector("[contenteditable=true]")).toBeNull();
  });

  it("reports nothing for a page that is only opened, or turned editable", async () => {
    // Forms the editor would write otherwise: a reported "change" saves them rewritten.
    const body = "标题\n===\n\n* 一项\n* 两项";
    const { editor, onChange } = renderEditor({ body });
    await reported();
    const locked = renderEditor({ body, readOnly: true, rel: "concepts/锁定.md" });
    locked.rerender(<WikiEditor body={body} rel="concepts/锁定.md" onChange={locked.onChange} />);
    await reported();
    expect([onChange.mock.calls, locked.onChange.mock.calls]).toEqual([[], []]);

    // The first change is still written against the page as it was read.
    caretToEnd(editor);
    typeText(editor, "。");
    await reported();
    expect(onChange.mock.calls).toEqual([["标题\n===\n\n* 一项\n* 两项。"]]);
  });

  it.each([
    [{ key: "b", ctrlKey: true }, "**粗**"],
    [{ key: "i", ctrlKey: true }, "*粗*"],
    [{ key: "u", ctrlKey: true }, "++粗++"],
    [{ key: "s", ctrlKey: true, shiftKey: true }, "~~粗~~"],
    [{ key: "e", ctrlKey: true }, "`粗`"],
    [{ key: "2", ctrlKey: true, altKey: true }, "## 粗"],
    [{ key: "8", ctrlKey: true, shiftKey: true }, "- 粗"],
    [{ key: "7", ctrlKey: true, shiftKey: true }, "1. 粗"],
    [{ key: "9", ctrlKey: true, shiftKey: true }, "- [ ] 粗"],
    [{ key: "b", ctrlKey: true, shiftKey: true }, "> 粗"],
  ])("%j", (init, expected) => {
    const { editor } = renderEditor({ body: "粗" });
    act(() => {
      editor.commands.selectAll();
    });
    pressKey(editor, init.key, init);
    expect(markdownOf(editor)).toBe(expected);
  });

  it("refuses to paste an interactive module outside topic mode", () => {
    const html = `<div data-interactive-module='${JSON.stringify({ version: 1, format: "html", html: "<p>x</p>", title: "模块" })}'>模块</div>`;
    const { editor } = renderEditor({ body: "正文" });
    act(() => {
      editor.view.pasteHTML(html);
    });
    expect(toast.error).toHaveBeenCalledWith("交互模块仅支持学习主题，请粘贴到主题正文");
    expect(markdownOf(editor)).toBe("正文");

    const topic = renderEditor({
      document: { type: "doc", content: [{ type: "paragraph" }] },
      rel: "questions/t.md",
    });
    act(() => {
      topic.editor.view.pasteHTML(html);
    });
    expect(topic.editor.getJSON().content!.some((n) => n.type === "interactiveModule")).toBe(true);
  });

  it("keeps Chinese typed through an input method exactly once", async () => {
    const { editor, lastText } = renderEditor({ body: "开头" });
    caretToEnd(editor);
    const dom = editor.view.dom;
    const text = dom.querySelector("p")!.firstChild as Text;
    await act(async () => {
      dom.dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true, data: "" }));
      for (const step of ["z", "zh", "zhong", "中"]) {
        text.data = `开头${step}`;
        getSelection()!.collapse(text, text.data.length);
        dom.dispatchEvent(new CompositionEvent("compositionupdate", { bubbles: true, data: step }));
        dom.dispatchEvent(
          new InputEvent("input", {
            bubbles: true,
            isComposing: true,
            data: step,
            inputType: "insertCompositionText",
          }),
        );
        await new Promise((r) => setTimeout(r, 0));
      }
      text.data = "开头中文";
      getSelection()!.collapse(text, text.data.length);
      dom.dispatchEvent(new CompositionEvent("compositionend", { bubbles: true, data: "中文" }));
    });
    // The editor reads the composed text a moment after the composition ends.
    await waitFor(() => expect(markdownOf(editor)).toBe("开头中文"));
    await reported();
    expect(lastText()).toBe("开头中文");
    typeText(editor, "。");
    await reported();
    expect(lastText()).toBe("开头中文。");
  });
});

describe("the handle and the locate requests", () => {
  it("inserts wiki links titled with the book's or page's name unless that is the target", () => {
    const ref = { current: null as WikiEditorHandle | null };
    const page = { rel: "concepts/Target.md", type: "concept" as const, title: "Target" };
    const names = buildPageNameMap({ byRel: new Map([[page.rel, page]]) });
    const { editor } = renderEditor({
      body: "读",
      editorRef: ref,
      names,
      library: { books: [{ id: "b1", title: "Essays" }] },
    });
    caretToEnd(editor);
    act(() => ref.current!.insertWikiLink("book:b1"));
    act(() => ref.current!.insertWikiLink("Target"));
    act(() => ref.current!.insertWikiLink("concepts/Target", "别名"));
    expect(markdownOf(editor)).toBe("读 [[book:b1|Essays]][[Target]][[concepts/Target|别名]]");
    const link = (editor.getJSON() as DocNode).content![0]!.content![1]!;
    expect(link.attrs).toMatchObject({
      target: "book:b1",
      alias: "Essays",
      bookId: "b1",
      blockId: null,
    });
  });

  it("finds a block drawn late on the fourth attempt, and gives up after 600 ms", () => {
    vi.useFakeTimers();
    const onLocated = vi.fn();
    const { editor, rerender } = renderEditor({
      body: "第一段",
      locate: { blockId: "late01", seq: 1 },
      onLocated,
    });
    act(() => {
      vi.advanceTimersByTime(500);
    });
    act(() => {
      editor.commands.insertContentAt(editor.state.doc.content.size, {
        type: "paragraph",
        attrs: { blockId: "late01" },
        content: [{ type: "text", text: "后来" }],
      });
    });
    expect(onLocated).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(onLocated).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".wiki-locate-flash")?.textContent).toBe("后来");
    act(() => {
      vi.advanceTimersByTime(1500);
    });
    expect(document.querySelector(".wiki-locate-flash")).toBeNull();

    rerender(<></>);
  });
});
