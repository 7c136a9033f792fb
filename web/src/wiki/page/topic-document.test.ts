import { describe, expect, test } from "vitest";
import type { DocNode } from "../page-markdown/document";
import {
  checkTopicDocumentSchema,
  parseTopicDocument,
  serializeTopicDocument,
  toTopicDocument,
  type TopicDocument,
} from "./topic-document";

const doc = { type: "doc", content: [{ type: "paragraph" }] };
const topic = (fields: Record<string, unknown>) =>
  JSON.stringify({ format: "reading-topic", version: 1, head: "", doc, ...fields });

describe("parseTopicDocument", () => {
  test.each([["# Markdown"], ["{ not json"], ['{"format": "other", "version": 1}'], ["[1, 2]"]])(
    "%j is Markdown",
    (text) => {
      expect(parseTopicDocument(text)).toBeNull();
    },
  );

  test.each([
    [topic({ version: 2 })],
    [topic({ head: null })],
    [topic({ doc: { type: "paragraph", content: [] } })],
    [topic({ doc: { type: "doc" } })],
  ])("%j throws", (text) => {
    expect(() => parseTopicDocument(text)).toThrow("主题文档格式不受支持，未修改原文件");
  });

  test("version 1.0 is version 1; materials are checked", () => {
    expect(parseTopicDocument(topic({}).replace('"version":1', '"version":1.0'))?.version).toBe(1);
    expect(() => parseTopicDocument(topic({ materials: { folders: {}, placements: {} } }))).toThrow(
      "主题资料文件夹格式不受支持",
    );
  });
});

test("serializeTopicDocument writes the keys in order with two-space indentation", () => {
  const document = {
    materials: { folders: [], placements: {} },
    doc,
    head: "h",
    version: 1,
    format: "reading-topic",
  };
  expect(serializeTopicDocument(document as TopicDocument)).toBe(
    '{\n  "format": "reading-topic",\n  "version": 1,\n  "head": "h",\n  "doc": {\n    "type": "doc",\n    "content": [\n      {\n        "type": "paragraph"\n      }\n    ]\n  },\n  "materials": {\n    "folders": [],\n    "placements": {}\n  }\n}\n',
  );
});

describe("toTopicDocument", () => {
  test("a Markdown page: its front matter with the blank line after it, and its body normalised", () => {
    const document = toTopicDocument("---\r\nstatus: 已回答\r\n---\r\n\r\n[[页]] ^abcd12\r\n");
    expect(document).toEqual({
      format: "reading-topic",
      version: 1,
      head: "---\r\nstatus: 已回答\r\n---\r\n\r\n",
      doc: {
        type: "doc",
        content: [
          {
            type: "paragraph",
            attrs: { blockId: "abcd12" },
            content: [
              {
                type: "wikiLink",
                attrs: { raw: "[[页]]", target: "页", alias: null, bookId: null, blockId: null },
              },
            ],
          },
        ],
      },
    });
  });

  test("an empty page gets one empty paragraph; a topic document is returned as it is", () => {
    expect(toTopicDocument("").doc).toEqual({
      type: "doc",
      content: [{ type: "paragraph", attrs: { blockId: null } }],
    });
    expect(toTopicDocument(topic({ head: "x" })).head).toBe("x");
  });
});

describe("checkTopicDocumentSchema", () => {
  const withNode = (node: unknown) => ({ type: "doc", content: [node] });
  test.each([
    [withNode({ type: "video" }), "主题包含暂不支持的内容类型：video"],
    [withNode({ type: "paragraph", attrs: { color: "red" } }), "主题包含暂不支持的属性：color"],
    [
      withNode({
        type: "paragraph",
        content: [{ type: "text", text: "x", marks: [{ type: "glow" }] }],
      }),
      "主题包含暂不支持的格式：glow",
    ],
    [
      withNode({
        type: "paragraph",
        content: [{ type: "text", text: "x", marks: [{ type: "bold", attrs: { w: 1 } }] }],
      }),
      "主题包含暂不支持的格式属性：w",
    ],
    [withNode({ type: "interactiveModule", attrs: { layout: "top" } }), "交互模块排版不受支持"],
    [withNode({ type: "bulletList", content: [{ type: "paragraph" }] }), /Invalid content/],
  ])("%#", (document, message) => {
    expect(() => checkTopicDocumentSchema(document as DocNode)).toThrow(message);
  });

  test("a converted page passes", () => {
    const markdown =
      "# T ^abcd\n\n- [ ] x\n\n| a |\n|---|\n| [`c`](u) |\n\n:::note\n$y$ <b>z</b>\n:::\n\n$$\nq\n$$";
    expect(() => checkTopicDocumentSchema(toTopicDocument(markdown).doc)).not.toThrow();
  });
});
