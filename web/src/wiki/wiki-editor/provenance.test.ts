import { describe, expect, it } from "vitest";
import type { DocNode } from "../page-markdown/document";
import { attachCitations, readProvenance, READING_REF_TYPE, type ReadingRef } from "./provenance";

const good = {
  v: 1,
  rel: "concepts/利率.md",
  title: "利率",
  blocks: [{ blockId: "abc123", text: "一段" }],
};
const clipboard = (data: Record<string, string>) => ({
  getData: (type: string) => data[type] ?? "",
});
const own = (value: unknown) => clipboard({ [READING_REF_TYPE]: JSON.stringify(value) });

describe("readProvenance", () => {
  it.each([
    ["a well-formed record", own(good), good],
    ["an empty block list", own({ ...good, blocks: [] }), { ...good, blocks: [] }],
    [
      "the HTML attribute when the type is missing",
      clipboard({
        "text/html": `<meta charset="utf-8"><p data-pm-slice="1 1 []" data-reading-ref='${JSON.stringify(good)}'>一段</p>`,
      }),
      good,
    ],
    [
      "the HTML attribute when the type is broken",
      clipboard({
        [READING_REF_TYPE]: "{",
        "text/html": `<p data-reading-ref='${JSON.stringify(good)}'>x</p>`,
      }),
      good,
    ],
    ["another version", own({ ...good, v: 2 }), null],
    ["a block without text", own({ ...good, blocks: [{ blockId: "abc123" }] }), null],
    ["blocks that are not a list", own({ ...good, blocks: {} }), null],
    ["an array", own([good]), null],
    ["text that is not JSON", clipboard({ [READING_REF_TYPE]: "not json" }), null],
    [
      "a path out of the knowledge base",
      own({ ...good, rel: "../secret.md", title: "secret" }),
      null,
    ],
    ["an absolute path", own({ ...good, rel: "/etc/x.md", title: "x" }), null],
    ["a title other than the page's", own({ ...good, title: "别的" }), null],
    [
      "a title that would break the link",
      own({ ...good, rel: "concepts/a]]b.md", title: "a]]b" }),
      null,
    ],
    [
      "an id that is not a block id",
      own({ ...good, blocks: [{ blockId: "x]] y", text: "" }] }),
      null,
    ],
    ["nothing", clipboard({ "text/plain": "纯文本" }), null],
  ])("%s", (_name, data, expected) => {
    expect(readProvenance(data)).toEqual(expected);
  });
});

describe("attachCitations", () => {
  const ref: ReadingRef = {
    v: 1,
    rel: "concepts/利率.md",
    title: "利率",
    blocks: [
      { blockId: "aaaaaa", text: "一" },
      { blockId: "bbbbbb", text: "二" },
    ],
  };
  const p = (text: string): DocNode => ({ type: "paragraph", content: [{ type: "text", text }] });
  const cited = (nodes: DocNode[]) => JSON.stringify(nodes).match(/\[\[利率#\^\w+\]\]/g) ?? [];

  it("cites each leaf when the numbers agree, through lists", () => {
    const list: DocNode = {
      type: "bulletList",
      content: [{ type: "listItem", content: [p("二")] }],
    };
    const out = attachCitations([p("一"), list], ref);
    expect(out[0]!.content?.at(-1)?.attrs).toMatchObject({
      raw: "[[利率#^aaaaaa]]",
      blockId: "aaaaaa",
      alias: null,
    });
    expect(out[1]!.content?.[0]?.content?.[0]?.content?.at(-1)?.attrs?.raw).toBe(
      "[[利率#^bbbbbb]]",
    );
  });

  it("otherwise cites the first block once, on the last paragraph", () => {
    const quote: DocNode = { type: "blockquote", content: [p("引")] };
    const out = attachCitations([p("一"), quote, p("三")], ref);
    expect(cited(out)).toEqual(["[[利率#^aaaaaa]]"]);
    expect(out[2]!.content?.at(-1)?.attrs?.blockId).toBe("aaaaaa");
    expect(out[1]).toBe(quote);
  });
});
