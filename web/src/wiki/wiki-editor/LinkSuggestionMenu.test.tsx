import { act, cleanup, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { DocNode } from "../page-markdown/document";
import { buildPageNameMap } from "../index/page-names";
import { buildPageRecord } from "../index/page-record";
import { buildWikiIndex } from "../index/wiki-index";
import { pressKey, renderEditor, typeText } from "./test-editor";

const index = buildWikiIndex(
  Object.entries({
    "questions/当前.md": "",
    "questions/利率主题.md": "",
    "sources/Reading notes.md": "---\nbook_id: b1\n---\n[[利率]]",
    "concepts/利率.md": "",
  }).map(([rel, text]) => buildPageRecord(rel, text, 1)),
);
const names = buildPageNameMap(index);
const library = { books: [{ id: "b1", title: "货币银行学" }], index };
const topic: DocNode = { type: "doc", content: [{ type: "paragraph" }] };

const menu = () => document.querySelector('[role="menu"][aria-label="插入引用"]');
const rows = () => [...(menu()?.querySelectorAll('[role="menuitem"]') ?? [])];
const active = () => menu()?.querySelector("[data-active]")?.textContent;
const entries = () => document.querySelector("[data-book-entries]");
const activeEntry = () => entries()?.querySelector("[data-active]")?.textContent;
const firstLink = (editor: { getJSON(): unknown }) => {
  let found: DocNode | undefined;
  const visit = (node: DocNode) => {
    if (!found && node.type === "wikiLink") found = node;
    node.content?.forEach(visit);
  };
  visit(editor.getJSON() as DocNode);
  return found?.attrs;
};

afterEach(cleanup);

describe('the "[[" menu', () => {
  it("on a topic page lists topics, then books whose sub-menu is walked with the keys", () => {
    const { editor } = renderEditor({ rel: "questions/当前.md", document: topic, names, library });
    typeText(editor, "[[");
    expect(rows().map((r) => r.textContent)).toEqual(["利率主题学习主题", "货币银行学"]);
    expect(menu()?.textContent).toMatch(/^主题.*资料库/);

    pressKey(editor, "ArrowDown");
    expect(active()).toBe("货币银行学");
    pressKey(editor, "ArrowRight");
    expect(entries()?.textContent).toBe("原书货币银行学来源页Reading notes概念页利率");
    expect(activeEntry()).toBe("货币银行学");
    pressKey(editor, "ArrowUp");
    expect(activeEntry()).toBe("利率");
    pressKey(editor, "ArrowDown");
    pressKey(editor, "ArrowDown");
    expect(activeEntry()).toBe("Reading notes");
    pressKey(editor, "ArrowLeft");
    expect(entries()).toBeNull();
    pressKey(editor, "Enter");
    pressKey(editor, "ArrowDown");
    pressKey(editor, "Enter");

    expect(menu()).toBeNull();
    expect(firstLink(editor)).toMatchObject({
      raw: "[[sources/Reading notes.md|Reading notes]]",
      target: "sources/Reading notes.md",
      bookId: "b1",
      blockId: null,
    });
  });

  it("follows a query with spaces, closes on Escape and on a press outside, keeping the text", () => {
    const { editor } = renderEditor({ rel: "concepts/利率.md", names, library });
    typeText(editor, "[[reading n");
    expect(rows().map((r) => r.getAttribute("title"))).toEqual(["sources/Reading notes.md"]);
    expect(menu()?.querySelector("mark")?.textContent).toBe("Reading n");
    pressKey(editor, "Escape");
    expect(menu()).toBeNull();
    typeText(editor, "o");
    expect(menu()).toBeNull();

    typeText(editor, " [[zz");
    expect(menu()?.textContent).toBe("没有匹配的主题或资料");
    act(() => {
      fireEvent.pointerDown(document.body);
    });
    expect(menu()).toBeNull();
    expect(editor.getText()).toBe("[[reading no [[zz");
  });
});
