// How edited documents are written: the forms of every node and mark, tables and
// containers rebuilt after an edit, and the clean-up of the written text.
import { describe, expect, test } from "vitest";
import type { DocMark, DocNode } from "./document";
import { parsePageMarkdown } from "./markdown-parse";
import { serializePageMarkdown } from "./markdown-serialize";

const t = (text: string, ...marks: DocMark[]): DocNode =>
  marks.length ? { type: "text", text, marks } : { type: "text", text };
const p = (...content: DocNode[]): DocNode =>
  content.length ? { type: "paragraph", content } : { type: "paragraph" };
const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });
const write = (...content: DocNode[]) => serializePageMarkdown(doc(...content));

// Edits a document read from Markdown: the first text node holding `from` gets `to`.
function edited(markdown: string, from: string, to: string): string {
  const document = parsePageMarkdown(markdown);
  const visit = (node: DocNode): boolean => {
    if (node.type === "text" && node.text!.includes(from)) {
      node.text = node.text!.replace(from, to);
      return true;
    }
    return (node.content ?? []).some(visit);
  };
  if (!visit(document)) throw new Error(`no text ${from}`);
  return serializePageMarkdown(document);
}

describe("tables", () => {
  test("an edited cell rewrites the table in padded rows", () => {
    expect(edited("|a|b|\n|-|-|\n|1|2|", "2", "二")).toBe("| a | b |\n| --- | --- |\n| 1 | 二 |");
  });

  test("alignment, short rows, a hard break and a pipe in a cell", () => {
    const cell = (type: string, content: DocNode[], align?: string): DocNode => ({
      type,
      ...(align ? { attrs: { align } } : {}),
      content: [p(...content)],
    });
    const table: DocNode = {
      type: "table",
      content: [
        {
          type: "tableRow",
          content: [cell("tableHeader", [t("h1")]), cell("tableHeader", [t("h2")], "center")],
        },
        {
          type: "tableRow",
          content: [cell("tableCell", [t("a"), { type: "hardBreak" }, t("b")], "right")],
        },
        { type: "tableRow", content: [cell("tableCell", [t("x | y")]), cell("tableCell", [])] },
      ],
    };
    expect(write(table)).toBe("| h1 | h2 |\n| ---: | :---: |\n| a<br>b |  |\n| x \\| y |  |");
  });

  test("without header cells the header row is empty", () => {
    const table: DocNode = {
      type: "table",
      content: [{ type: "tableRow", content: [{ type: "tableCell", content: [p(t("1"))] }] }],
    };
    expect(write(table)).toBe("|  |\n| --- |\n| 1 |");
  });
});

describe("containers", () => {
  const grid = ":::grid{cols=3}\n:::card\na\n:::\n:::card\nb\n:::\n:::";

  test("an edited child rebuilds the container from fence, name, attributes and children", () => {
    expect(edited(grid, "b", "乙")).toBe(
      ":::grid{cols=3}\n:::card\na\n:::\n\n:::card\n乙\n:::\n:::",
    );
  });

  test("one that says the same as its source writes the source", () => {
    const container = parsePageMarkdown(":::note  \n\nx\n\n:::").content![0]!;
    expect(write(container)).toBe(":::note  \n\nx\n\n:::");
    expect(write({ ...container, attrs: { ...container.attrs, raw: null } })).toBe(
      ":::note\nx\n:::",
    );
  });
});

describe("marks", () => {
  const bold = { type: "bold" };
  const italic = { type: "italic" };
  const code = { type: "code" };
  test.each([
    [[t("a ", bold), t("b", bold, italic), t(" c", italic)], "**a *b*** *c*"],
    [[t("x ", bold), t("y")], "**x** y"],
    [[t(" x", italic)], " *x*"],
    [[t("a "), t(" ", bold), t("b")], "a  b"],
    [[t("u", { type: "underline" }), t("s", { type: "strike" })], "++u++~~s~~"],
    [[t("a`b", code)], "``a`b``"],
    [[t("`", code)], "`` ` ``"],
    [[t("f", { type: "link", attrs: { href: "a.md" } }, code)], "[`f`](a.md)"],
    [[t("l", { type: "link", attrs: { href: "a b", title: "T" } })], '[l](<a b> "T")'],
    [[t("a"), { type: "hardBreak" }, t("b")], "a  \nb"],
    [[t("*not emphasis* # not a heading")], "*not emphasis* # not a heading"],
  ])("%j", (content, markdown) => {
    expect(write(p(...content))).toBe(markdown);
  });

  test("text holding Markdown takes its meaning when read again", () => {
    const again = parsePageMarkdown(write(p(t("*word*"))));
    expect(again.content![0]!.content).toEqual([t("word", italic)]);
  });
});

describe("blocks", () => {
  test.each([
    [[{ type: "heading", attrs: { level: 3, blockId: "x1y2" }, content: [t("T")] }], "### T ^x1y2"],
    [[{ type: "heading", attrs: { level: 2 } }], ""],
    [[p(t("x")), { type: "paragraph", attrs: { blockId: "abcd" } }, p(t("y"))], "x\n\n\n\ny"],
    [[p(t("a")), p(), p(t("b"))], "a\n\n\n\nb"],
    [[p(t("a")), p(), p(), p(), p(t("b"))], "a\n\n\n\n&nbsp;\n\n&nbsp;\n\nb"],
    [[{ type: "blockquote", content: [p(t("a")), p(), p(t("b"))] }], "> a\n>\n>\n>\n> b"],
    [
      [{ type: "codeBlock", attrs: { language: "md" }, content: [t("```\nx\n```")] }],
      "````md\n```\nx\n```\n````",
    ],
    [[{ type: "horizontalRule" }], "---"],
    [[{ type: "wikiRawBlock", content: [t("<div>\n  x\n</div>")] }], "<div>\n  x\n</div>"],
    [[{ type: "mathBlock", attrs: { raw: "$$\nx\n$$" } }], "$$\nx\n$$"],
    [
      [p({ type: "image", attrs: { src: "a.png", alt: "图", title: "说明" } })],
      '![图](a.png "说明")',
    ],
    [
      [{ type: "interactiveModule", attrs: { title: "计数器 [1]\n<b>" } }],
      "交互模块：计数器  1   b",
    ],
    [[{ type: "interactiveModule", attrs: {} }], "交互模块：交互模块"],
    [[p(t("\u00a0")), p({ type: "wikiRawInline", attrs: { raw: "&nbsp;" } })], ""],
    [[p(t("a  ")), p()], "a"],
  ])("%j", (content, markdown) => {
    expect(write(...(content as DocNode[]))).toBe(markdown);
  });

  test("a single block is written as a document holding it", () => {
    expect(serializePageMarkdown(p(t("x")))).toBe("x");
  });
});

describe("lists", () => {
  const item = (type: string, ...content: DocNode[]): DocNode => ({ type, content });

  test.each([
    [null, 1, ["1. ", "2. "]],
    [null, 9, ["9. ", "10. "]],
    ["a", 26, ["z. ", "aa. "]],
    ["A", 1, ["A. ", "B. "]],
    ["i", 3, ["iii. ", "iv. "]],
    ["I", 49, ["XLIX. ", "L. "]],
  ])("numbering style %s from %i", (style, start, markers) => {
    const list: DocNode = {
      type: "orderedList",
      attrs: { start, type: style },
      content: [item("listItem", p(t("x"))), item("listItem", p(t("y")))],
    };
    expect(write(list)).toBe(`${markers[0]}x\n${markers[1]}y`);
  });

  test("further blocks are indented to the marker; paragraphs after a blank line", () => {
    const list: DocNode = {
      type: "orderedList",
      attrs: { start: 10 },
      content: [
        item(
          "listItem",
          p(t("a\nb")),
          p(t("c")),
          { type: "bulletList", content: [item("listItem", p(t("d")))] },
          { type: "horizontalRule" },
        ),
        item("listItem", p()),
      ],
    };
    expect(write(list)).toBe("10. a\n    b\n\n    c\n    - d\n    ---\n11.");
  });

  test("a rule right under a paragraph in an item gets a blank line", () => {
    const list: DocNode = {
      type: "bulletList",
      content: [item("listItem", p(t("a")), { type: "horizontalRule" })],
    };
    expect(write(list)).toBe("- a\n\n  ---");
  });

  test("task items indent their further content by two spaces", () => {
    const list: DocNode = {
      type: "taskList",
      content: [
        { type: "taskItem", attrs: { checked: true }, content: [p(t("done")), p(t("note"))] },
        { type: "taskItem", attrs: { checked: false }, content: [p(t("todo ^abcd"))] },
      ],
    };
    expect(write(list)).toBe("- [x] done\n\n  note\n- [ ] todo ^abcd");
  });
});
