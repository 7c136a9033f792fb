import { describe, expect, it } from "vitest";
import { buildPageNameMap } from "./index/page-names";
import { buildPageRecord } from "./index/page-record";
import { buildWikiIndex } from "./index/wiki-index";
import { outputCitations } from "./output-citations";

const TEXT =
  "见 [[利率]] 与 [[利率#^abc123]]、[[利率#^abc123|同一段]]、[[利率#^def456]]。\n" +
  "[[报告#^aaaa1111]] [[缺页#^bbbb2222]] [[利率#^AB12]] [[利率#^ab1]] [[输出/季度|季度]]\n";

const index = buildWikiIndex(
  Object.entries({
    "输出/季度.md": TEXT,
    "输出/报告.md": "",
    "concepts/报告.md": "",
    "concepts/利率.md": "",
  }).map(([rel, text]) => buildPageRecord(rel, text, 1)),
);

describe("outputCitations", () => {
  it("lists the linked pages once, never the document itself, and the quoted blocks by page", () => {
    const { citedRels, citedBlocks } = outputCitations(
      "输出/季度.md",
      index.byRel.get("输出/季度.md"),
      TEXT,
      buildPageNameMap(index),
    );
    expect([...citedRels]).toEqual(["concepts/利率.md", "输出/报告.md"]);
    // Ids are 4 to 12 lower-case letters or digits; an output page wins a shared name.
    expect(Object.fromEntries(citedBlocks)).toEqual({
      "concepts/利率.md": ["abc123", "def456"],
      "输出/报告.md": ["aaaa1111"],
    });
  });
});
