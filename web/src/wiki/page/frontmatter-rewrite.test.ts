import { describe, expect, test } from "vitest";
import { setFrontmatterBookIds, setFrontmatterStatus } from "./frontmatter-rewrite";
import { parseTopicDocument, serializeTopicDocument } from "./topic-document";

describe("setFrontmatterStatus", () => {
  test.each([
    ["正文", "---\nstatus: 已回答\n---\n\n正文"],
    ["\uFEFF正文", "\uFEFF---\nstatus: 已回答\n---\n\n正文"],
    ["---\nstatus: 未解答 # 注\ntitle: x\n---\nbody", "---\nstatus: 已回答\ntitle: x\n---\nbody"],
    [
      "---\ntitle: x\n  status: nested\n---\nbody",
      "---\nstatus: 已回答\ntitle: x\n  status: nested\n---\nbody",
    ],
    ["---\r\ntitle: x\r\n---\r\nbody", "---\r\nstatus: 已回答\r\ntitle: x\r\n---\r\nbody"],
    ["---\r\nstatus: 未解答\r\n---\r\n", "---\r\nstatus: 已回答\r\n---\r\n"],
    ["---\nunclosed", "---\nstatus: 已回答\n---\n\n---\nunclosed"],
  ])("%j", (text, expected) => {
    expect(setFrontmatterStatus(text, "已回答")).toBe(expected);
  });

  test("a topic document has its head rewritten", () => {
    const doc = { type: "doc", content: [{ type: "paragraph" }] };
    const text = serializeTopicDocument({ format: "reading-topic", version: 1, head: "", doc });
    expect(parseTopicDocument(setFrontmatterStatus(text, "部分回答"))).toEqual({
      format: "reading-topic",
      version: 1,
      head: "---\nstatus: 部分回答\n---\n\n",
      doc,
    });
  });
});

describe("setFrontmatterBookIds", () => {
  test.each([
    ["body", [], "---\nbook_ids: []\n---\n\nbody"],
    ["a\r\nb", ["x"], "---\r\nbook_ids:\r\n  - x\r\n---\r\n\r\na\r\nb"],
    [
      "---\nstatus: 未解答\nbook_ids:\n  - old\n\n  - older\n\nrelations:\n  parent: p\n---\nbody",
      [" b1 ", "b2", "b1", ""],
      "---\nstatus: 未解答\nbook_ids:\n  - b1\n  - b2\n\nrelations:\n  parent: p\n---\nbody",
    ],
    [
      "---\nbook_ids: [a]\ntitle: t\nbook_ids: [b]\n---\n",
      [],
      "---\nbook_ids: []\ntitle: t\n---\n",
    ],
    ["---\ntitle: t\n---\n", ["a"], "---\nbook_ids:\n  - a\ntitle: t\n---\n"],
    ["---\r\nbook_ids:\r\n- a\r\n---\r\n", ["b"], "---\r\nbook_ids:\r\n  - b\r\n---\r\n"],
    ["---\nbook_ids:\n  - a\n\n---\n", ["b"], "---\nbook_ids:\n  - b\n\n---\n"],
  ])("%j with %j", (text, ids, expected) => {
    expect(setFrontmatterBookIds(text, ids)).toBe(expected);
  });

  test("a topic document has its head rewritten", () => {
    const doc = { type: "doc", content: [{ type: "paragraph" }] };
    const text = serializeTopicDocument({
      format: "reading-topic",
      version: 1,
      head: "---\nstatus: 未解答\n---\n\n",
      doc,
    });
    expect(parseTopicDocument(setFrontmatterBookIds(text, ["b1"]))!.head).toBe(
      "---\nbook_ids:\n  - b1\nstatus: 未解答\n---\n\n",
    );
  });
});
