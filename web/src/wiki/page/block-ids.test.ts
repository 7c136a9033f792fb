import { describe, expect, test } from "vitest";
import {
  findBlockText,
  listCitableParagraphs,
  listItemBlockIds,
  newBlockId,
  paragraphNumberOfBlock,
  setParagraphBlockId,
  stripBlockId,
} from "./block-ids";
import { serializeTopicDocument, toTopicDocument } from "./topic-document";

const page = [
  "---",
  "status: 未解答",
  "---",
  "",
  "# 标题 ^head01",
  "",
  "结论如下 ^k3j9x2",
  "",
  "第一行",
  "第二行 ^two222",
  "",
  "结论^nospace",
  "",
  "    indented ^code11",
  "",
  "- 列表项 ^list01",
  "  - 子项 ^list02",
  "",
  "| a | b |",
  "|---|---|",
  "",
  "```",
  "code ^fenc01",
  "```",
  "",
  "> 引用 ^quot01",
  "",
  "<div>html</div>",
  "",
  "---",
  "",
  "最后",
].join("\n");

test("stripBlockId", () => {
  expect(stripBlockId("text ^ab12cd  ")).toBe("text");
  expect(stripBlockId("text^ab12cd")).toBe("text^ab12cd");
});

test("newBlockId draws six id characters", () => {
  const ids = Array.from({ length: 200 }, newBlockId);
  expect(ids.every((id) => /^[a-z0-9]{6}$/.test(id))).toBe(true);
  expect(new Set(ids).size).toBe(200);
});

test("listItemBlockIds reads list items at any depth", () => {
  expect([...listItemBlockIds(page)]).toEqual([
    ["list01", "列表项"],
    ["list02", "子项"],
  ]);
  expect(listItemBlockIds("- [ ] 任务 ^task01\n1. 有序 ^ord001").get("task01")).toBe("任务");
});

describe("Markdown pages", () => {
  test("citable paragraphs are numbered by runs of lines", () => {
    expect(listCitableParagraphs(page)).toEqual([
      { index: 1, text: "标题", blockId: "head01" },
      { index: 2, text: "结论如下", blockId: "k3j9x2" },
      { index: 3, text: "第一行\n第二行", blockId: "two222" },
      { index: 4, text: "结论^nospace", blockId: null },
      { index: 12, text: "最后", blockId: null },
    ]);
  });

  test.each([
    [
      4,
      "---\nstatus: 未解答\n---\n\n# 标题 ^head01\n\n结论如下 ^k3j9x2\n\n第一行\n第二行 ^two222\n\n结论^nospace ^new001",
    ],
    [2, null],
    [5, null],
    [8, null],
    [9, null],
    [99, null],
  ])("setParagraphBlockId on block %i", (index, start) => {
    const result = setParagraphBlockId(page, index, "new001");
    if (start === null) expect(result).toBe(page);
    else expect(result.startsWith(start)).toBe(true);
  });

  test("setParagraphBlockId keeps a CRLF line end and drops a byte-order mark", () => {
    expect(setParagraphBlockId("\uFEFF---\r\na: 1\r\n---\r\n\r\n段落  \r\n", 1, "abcd12")).toBe(
      "---\r\na: 1\r\n---\r\n\r\n段落 ^abcd12\r\n",
    );
  });

  test.each([
    ["head01", 1, "标题"],
    ["k3j9x2", 2, "结论如下"],
    ["two222", 3, "第一行\n第二行"],
    ["list02", 6, "子项"],
    ["nospace", null, null],
    ["code11", null, null],
    ["quot01", null, null],
    ["NOTVALID", null, null],
  ])("block %s is number %s holding %j", (id, number, text) => {
    expect(paragraphNumberOfBlock(page, id)).toBe(number);
    expect(findBlockText(page, id)).toBe(text);
  });
});

describe("topic documents", () => {
  const document = toTopicDocument(
    "---\na: 1\n---\n\n标题段 ^aaaa11\n\n- 项 ^bbbb22\n\n> 引用 ^cccc33\n\n## 小节",
  );
  const text = serializeTopicDocument(document);

  test("citable paragraphs are the top-level paragraphs and headings", () => {
    expect(listCitableParagraphs(text)).toEqual([
      { index: 1, text: "标题段", blockId: "aaaa11" },
      { index: 4, text: "小节", blockId: null },
    ]);
  });

  test("blocks are found at the top and inside lists", () => {
    expect(paragraphNumberOfBlock(text, "bbbb22")).toBe(2);
    expect(findBlockText(text, "bbbb22")).toBe("项");
    expect(paragraphNumberOfBlock(text, "cccc33")).toBeNull();
  });

  test("setParagraphBlockId sets the attribute of a paragraph or heading without one", () => {
    const updated = setParagraphBlockId(text, 4, "dddd44");
    expect(listCitableParagraphs(updated)[1]).toEqual({
      index: 4,
      text: "小节",
      blockId: "dddd44",
    });
    expect(setParagraphBlockId(text, 1, "eeee55")).toBe(text);
    expect(setParagraphBlockId(text, 2, "eeee55")).toBe(text);
  });
});
