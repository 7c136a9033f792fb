import { describe, expect, it } from "vitest";
import { buildPageRecord } from "../index/page-record";
import { buildWikiIndex } from "../index/wiki-index";
import {
  linkSuggestionItems,
  rankPages,
  referenceLink,
  type SuggestedPage,
} from "./link-suggestions";

const page = (rel: string, title: string, mtimeMs: number | null = null): SuggestedPage => ({
  rel,
  title,
  type: rel.startsWith("questions/") ? "question" : "concept",
  mtimeMs,
});
const titles = (items: { title: string }[]) => items.map((p) => p.title);

describe("rankPages", () => {
  it.each([
    {
      name: "titles starting with the query lead, newer first within each part",
      pages: [
        page("a", "Ab c note", 1),
        page("b", "xab c", 9),
        page("c", "ab cd", 5),
        page("d", "zz"),
      ],
      query: "  AB C ",
      expected: ["ab cd", "Ab c note", "xab c"],
    },
    {
      name: "an empty query matches every page; a missing time counts as 0",
      pages: [page("a", "旧", null), page("b", "新", 3), page("c", "中", 1)],
      query: "",
      expected: ["新", "中", "旧"],
    },
    {
      name: "a later entry of the same path replaces the earlier one in its place",
      pages: [page("a", "甲 old", 1), page("b", "甲乙", 2), page("a", "甲 new", 1)],
      query: "甲",
      expected: ["甲乙", "甲 new"],
    },
    {
      name: "at most eight",
      pages: Array.from({ length: 9 }, (_, i) => page(`p${i}`, `页${i}`, i)),
      query: "页",
      expected: ["页8", "页7", "页6", "页5", "页4", "页3", "页2", "页1"],
    },
  ])("$name", ({ pages, query, expected }) => {
    expect(titles(rankPages(pages, query))).toEqual(expected);
  });
});

describe("linkSuggestionItems", () => {
  const index = buildWikiIndex(
    Object.entries({
      "sources/Reading notes.md": "---\nbook_id: b1\n---\n[[利率]]",
      "concepts/利率.md": "",
      "questions/主题一.md": "",
      "questions/主题二.md": "",
      "sources/别的.md": "---\nbook_id: b2\n---\n",
    }).map(([rel, text]) => buildPageRecord(rel, text, 1)),
  );
  const pages = [...index.byRel.values()];
  const library = {
    books: [
      { id: "b1", title: "货币银行学" },
      { id: "b2", title: "散文" },
      { id: "b1", title: "货币银行学" },
    ],
    index,
  };
  const shape = (items: ReturnType<typeof linkSuggestionItems>) =>
    items.map((i) => (i.kind === "page" ? i.page.rel : `book:${i.book.id}`));

  it("without a library offers the ranked pages, never the page being edited", () => {
    const items = linkSuggestionItems(pages, "", null, "concepts/利率.md");
    expect(shape(items)).not.toContain("concepts/利率.md");
    expect(items).toHaveLength(4);
  });

  it("on a topic page lists the topics first, then every library book once", () => {
    expect(shape(linkSuggestionItems(pages, "", library, "questions/主题一.md"))).toEqual([
      "questions/主题二.md",
      "book:b1",
      "book:b2",
    ]);
  });

  it("keeps a book whose concept page matches, with all its entries in group order", () => {
    const items = linkSuggestionItems(pages, "利", library, "questions/主题一.md");
    expect(shape(items)).toEqual(["book:b1"]);
    const book = items[0]!;
    expect(book.kind === "book" && book.entries.map((e) => [e.group, e.target, e.bookId])).toEqual([
      ["原书", "book:b1", "b1"],
      ["来源笔记", "sources/Reading notes.md", "b1"],
      ["概念", "concepts/利率.md", "b1"],
    ]);
  });

  it("picks a book's page as a link carrying the book's id", () => {
    const items = linkSuggestionItems(pages, "reading", library, "questions/主题一.md");
    const [item] = items;
    const entry = item?.kind === "book" ? item.entries[1] : null;
    expect(referenceLink(entry!).attrs).toEqual({
      raw: "[[sources/Reading notes.md|Reading notes]]",
      target: "sources/Reading notes.md",
      alias: "Reading notes",
      bookId: "b1",
      blockId: null,
    });
  });
});
