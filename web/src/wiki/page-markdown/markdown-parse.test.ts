// What a page body reads as: the knowledge base's own syntax, block ids, blank lines and
// the pieces kept as raw source.
import { describe, expect, test } from "vitest";
import type { DocNode } from "./document";
import { parsePageMarkdown } from "./markdown-parse";

const blocks = (markdown: string) => parsePageMarkdown(markdown).content!;
const first = (markdown: string) => blocks(markdown)[0]!;
const inline = (markdown: string) => first(markdown).content ?? [];
const text = (value: string, marks?: DocNode["marks"]): DocNode =>
  marks ? { type: "text", text: value, marks } : { type: "text", text: value };

describe("wiki links", () => {
  test.each([
    ["[[A|B]]", "A", "B", null],
    ["[[A#^ab12cd]]", "A", null, "ab12cd"],
    ["[[A#^AB12]]", "A", null, null],
    ["[[A#^abc]]", "A", null, null],
    ["[[ b #^ abc1 | 见此 ]]", "b", "见此", "abc1"],
    ["[[book:9f1c]]", "book:9f1c", null, null],
  ])("%s", (raw, target, alias, blockId) => {
    expect(inline(raw)).toEqual([
      { type: "wikiLink", attrs: { raw, target, alias, bookId: null, blockId } },
    ]);
  });

  test("emphasis does not pair a star inside a link with one outside", () => {
    expect(inline("*a [[x*y]] b")).toEqual([
      text("*a "),
      {
        type: "wikiLink",
        attrs: { raw: "[[x*y]]", target: "x*y", alias: null, bookId: null, blockId: null },
      },
      text(" b"),
    ]);
  });
});

describe("formulas", () => {
  test.each([
    ["$x^2$", [{ type: "mathInline", attrs: { raw: "$x^2$" } }]],
    ["$5 and $6", [text("$5 and $6")]],
    ["$ x$", [text("$ x$")]],
    ["$a\\$b$", [{ type: "mathInline", attrs: { raw: "$a\\$b$" } }]],
    ["$$a$$ b", [text("$$a$$ b")]],
  ])("%s", (markdown, content) => {
    expect(inline(markdown)).toEqual(content);
  });

  test("a display formula spans lines and ends a paragraph", () => {
    expect(blocks("text\n$$\nx\n$$  \nmore")).toEqual([
      { type: "paragraph", content: [text("text")] },
      { type: "mathBlock", attrs: { raw: "$$\nx\n$$" } },
      { type: "paragraph", content: [text("more")] },
    ]);
  });

  test("emphasis does not pair a star inside a formula with one outside", () => {
    expect(inline("*a $b*c$ d")[1]).toEqual({ type: "mathInline", attrs: { raw: "$b*c$" } });
  });
});

describe("colon-fenced blocks", () => {
  test("a known name reads as a container holding blocks", () => {
    expect(first(":::note\nhello **x**\n\nsecond\n:::")).toEqual({
      type: "wikiContainer",
      attrs: {
        name: "note",
        attrsRaw: "",
        fence: ":::",
        raw: ":::note\nhello **x**\n\nsecond\n:::",
      },
      content: [
        { type: "paragraph", content: [text("hello "), text("x", [{ type: "bold" }])] },
        { type: "paragraph", content: [text("second")] },
      ],
    });
  });

  test("a grid holding two cards, fences not matched by length", () => {
    const grid = first("::::grid{cols=3}\n:::card\na\n:::\n:::card\n:::\n:::");
    expect(grid.attrs).toMatchObject({ name: "grid", attrsRaw: "{cols=3}", fence: "::::" });
    expect(grid.content!.map((c) => [c.type, c.attrs?.name, c.content])).toEqual([
      ["wikiContainer", "card", [{ type: "paragraph", content: [text("a")] }]],
      ["wikiContainer", "card", [{ type: "paragraph" }]],
    ]);
  });

  test.each([[":::warning\nx\n:::"], [":::note title\nx\n:::"], [":::note{a=1\nx\n:::"]])(
    "%j is a raw block",
    (markdown) => {
      expect(blocks(markdown)).toEqual([{ type: "wikiRawBlock", content: [text(markdown)] }]);
    },
  );

  test("an opening line without a closing line stays paragraph text", () => {
    expect(blocks("before\n:::note\nnever closed")).toEqual([
      { type: "paragraph", content: [text("before\n:::note\nnever closed")] },
    ]);
  });

  test("containers read inside list items", () => {
    const item = first("- :::note\n  x\n  :::").content![0]!;
    expect(item.content!.map((n) => n.type)).toEqual(["paragraph", "wikiContainer"]);
  });
});

describe("block ids", () => {
  const withId = (type: string, content: DocNode[], blockId: string, extra = {}) => ({
    type,
    attrs: { ...extra, blockId },
    content,
  });

  test.each([
    ["text ^ab12cd", withId("paragraph", [text("text")], "ab12cd")],
    ["text\t^ab12cd  ", withId("paragraph", [text("text")], "ab12cd")],
    ["## Title ^x1y2", withId("heading", [text("Title")], "x1y2", { level: 2 })],
    ["**x** ^abcd", withId("paragraph", [text("x", [{ type: "bold" }])], "abcd")],
  ])("%j keeps its id", (markdown, node) => {
    expect(first(markdown)).toEqual(node);
  });

  test.each(["结论^k3j9x2", "text ^AB12cd", "text ^abc", "[[x]] ^"])("%j has none", (markdown) => {
    expect(first(markdown).attrs?.blockId).toBeUndefined();
  });

  test("ids in lists are kept at any depth", () => {
    const list = first("- a ^aaaa\n  - b ^bbbb");
    const outer = list.content![0]!;
    expect(outer.content![0]!.attrs).toEqual({ blockId: "aaaa" });
    expect(outer.content![1]!.content![0]!.content![0]!.attrs).toEqual({ blockId: "bbbb" });
  });

  test.each([
    ["> quoted ^ab12cd", (doc: DocNode) => doc.content![0]!],
    [":::note\ninside ^ab12cd\n:::", (doc: DocNode) => doc.content![0]!],
    [
      "| h |\n|---|\n| cell ^ab12cd |",
      (doc: DocNode) => doc.content![1]!.content![0]!.content![0]!,
    ],
  ])("%j keeps the id as text", (markdown, paragraphOf) => {
    const paragraph = paragraphOf(first(markdown));
    expect(paragraph.attrs?.blockId).toBeUndefined();
    expect(paragraph.content!.at(-1)!.text).toMatch(/ \^ab12cd$/);
  });
});

describe("blank lines at the top of the page", () => {
  const shape = (markdown: string) =>
    blocks(markdown).map((n) =>
      n.content ? n.content.map((c) => c.text ?? c.attrs?.raw).join("") : "∅",
    );

  test.each([
    ["a\n\nb", ["a", "b"]],
    ["a\n\n\nb", ["a", "b"]],
    ["a\n\n\n\nb", ["a", "∅", "b"]],
    ["a\r\n\r\n\r\n\r\nb", ["a", "∅", "b"]],
    ["\n\n\n\na", ["∅", "∅", "a"]],
    ["a\n\n\n\n&nbsp;\n\nb", ["a", "∅", "&nbsp;", "b"]],
    ["```\nx\n```\n\n\n\nb", ["x", "∅", "b"]],
    ["", ["∅"]],
  ])("%j", (markdown, expected) => {
    expect(shape(markdown)).toEqual(expected);
  });

  test("blank lines inside a quote carry nothing", () => {
    expect(first("> a\n>\n>\n>\n> b").content).toHaveLength(2);
  });
});

describe("what the editor does not model is kept as written", () => {
  test.each([
    [
      "<div>\n<b>x</b>\n</div>\n\n",
      { type: "wikiRawBlock", content: [text("<div>\n<b>x</b>\n</div>")] },
    ],
    ['[ref]: https://a.b "t"', { type: "wikiRawBlock", content: [text('[ref]: https://a.b "t"')] }],
    [
      "[^1]: 脚注\n[^2]: 第二条",
      { type: "wikiRawBlock", content: [text("[^1]: 脚注\n[^2]: 第二条")] },
    ],
  ])("%j", (markdown, node) => {
    expect(first(markdown)).toEqual(node);
  });

  test.each([
    ["a <b>x</b>", ["text:a ", "raw:<b>", "text:x", "raw:</b>"]],
    [
      "\\* &amp; &#x4E2D; &nbsp;",
      ["raw:\\*", "text: ", "raw:&amp;", "text: ", "raw:&#x4E2D;", "text: ", "raw:&nbsp;"],
    ],
    ["see [x][r]\n\n[r]: http://a", ["text:see ", "raw:[x][r]"]],
    ["https://a.b and <https://c.d>", ["text:https://a.b and <https://c.d>"]],
    ["[](empty)", ["raw:[](empty)"]],
    [
      "[a\\[b](x) [c](u 'T') ![d\\]](e)",
      ["raw:[a\\[b](x)", "text: ", "raw:[c](u 'T')", "text: ", "raw:![d\\]](e)"],
    ],
  ])("%j", (markdown, pieces) => {
    expect(
      inline(markdown).map((n) => (n.type === "text" ? `text:${n.text}` : `raw:${n.attrs?.raw}`)),
    ).toEqual(pieces);
  });
});

describe("standard Markdown", () => {
  test("a line holding one image is a paragraph holding the image", () => {
    expect(first('![alt](a.png "t")')).toEqual({
      type: "paragraph",
      content: [{ type: "image", attrs: { src: "a.png", alt: "alt", title: "t" } }],
    });
  });

  test("a link's address with white space is read from angle brackets", () => {
    expect(inline('[a](<b c> "t")')).toEqual([
      text("a", [{ type: "link", attrs: { href: "b c", title: "t" } }]),
    ]);
  });

  test("code inside a link and bold keeps both marks", () => {
    expect(inline("[`a`](p) **`b`**")).toEqual([
      text("a", [{ type: "link", attrs: { href: "p" } }, { type: "code" }]),
      text(" "),
      text("b", [{ type: "bold" }, { type: "code" }]),
    ]);
  });

  test("a list of tasks is a task list; a list mixing tasks keeps their boxes as text", () => {
    expect(first("- [ ] a\n- [x] b")).toEqual({
      type: "taskList",
      content: [
        {
          type: "taskItem",
          attrs: { checked: false },
          content: [{ type: "paragraph", content: [text("a")] }],
        },
        {
          type: "taskItem",
          attrs: { checked: true },
          content: [{ type: "paragraph", content: [text("b")] }],
        },
      ],
    });
    expect(first("- [ ] a\n- b").content![0]!.content![0]!.content).toEqual([text("[ ] a")]);
    expect(first("- [ ] a\n\n- [X] b").content![1]!.attrs).toEqual({ checked: true });
  });

  test("an ordered list keeps its start", () => {
    expect(first("3. a\n4. b").attrs).toEqual({ start: 3 });
  });

  test("a table keeps its source, header cells and alignment; <br> in a cell is raw", () => {
    const table = first("|a|b|\n|:-|-:|\n|1<br>2|3|\n");
    expect(table.attrs).toEqual({ wikiRaw: "|a|b|\n|:-|-:|\n|1<br>2|3|" });
    expect(table.content![0]!.content!.map((c) => [c.type, c.attrs?.align])).toEqual([
      ["tableHeader", "left"],
      ["tableHeader", "right"],
    ]);
    expect(table.content![1]!.content![0]!.content![0]!.content).toEqual([
      text("1"),
      { type: "wikiRawInline", attrs: { raw: "<br>" } },
      text("2"),
    ]);
  });
});
