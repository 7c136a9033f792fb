import { describe, expect, test } from "vitest";
import { parseFrontmatter } from "./frontmatter";
import { defaultPageMeta, parsePageMeta } from "./page-meta";

describe("parseFrontmatter", () => {
  test.each([
    ["---\na: 1\n---\nbody\n", ["a: 1"], "body\n", []],
    ["---\na: 1\n...\nbody", ["a: 1"], "body", []],
    // The blank line after the fence belongs with the front matter.
    ["---\na: 1\n---\n\n\nbody", ["a: 1"], "\nbody", []],
    ["\uFEFF---\r\na: 1\r\n---\r\n\r\nbody\r\n", ["a: 1"], "body\r\n", []],
    [
      "---\na: 1\nno closing fence",
      null,
      "---\na: 1\nno closing fence",
      ["frontmatter 围栏未闭合，整篇按正文处理"],
    ],
    ["no front matter\n---\n", null, "no front matter\n---\n", []],
    ["", null, "", []],
  ])("%j", (text, block, body, warnings) => {
    expect(parseFrontmatter(text)).toEqual({ block, body, warnings });
  });

  test("a topic document gives its head's front matter and its document as Markdown", () => {
    const text = JSON.stringify({
      format: "reading-topic",
      version: 1,
      head: "---\nstatus: 已回答\n---\n\n",
      doc: {
        type: "doc",
        content: [{ type: "paragraph", content: [{ type: "text", text: "正文" }] }],
      },
    });
    expect(parseFrontmatter(text)).toEqual({
      block: ["status: 已回答"],
      body: "正文",
      warnings: [],
    });
  });
});

const meta = (block: string) => parsePageMeta(`---\n${block}\n---\nbody`);

describe("parsePageMeta", () => {
  test("a full front matter", () => {
    const result = meta(
      [
        "# 注释行",
        'status: "部分回答"  # 备注',
        "created_at: 2024-05-01",
        "merged_from: [旧问题, '另一个']",
        "book_id: ",
        "book_ids:",
        "  - b1",
        "",
        "  - b2 # not a comment in a list",
        "  - b1",
        "relations:",
        "  parent: 某页",
        "  children:",
        "    - 子页一",
        "    - '子页二'",
        "  depends_on: [a, b]",
        "  conflicts_with:",
        "  unknown_nested: x",
        "unknown_key: ignored",
      ].join("\n"),
    );
    expect(result.warnings).toEqual([]);
    expect(result.body).toBe("body");
    expect(result.meta).toEqual({
      status: "部分回答",
      createdAt: "2024-05-01",
      mergedFrom: ["旧问题", "另一个"],
      bookId: null,
      bookIds: ["b1", "b2 # not a comment in a list"],
      relations: {
        parent: ["某页"],
        children: ["子页一", "子页二"],
        related: [],
        dependsOn: ["a", "b"],
        conflictsWith: [],
      },
    });
  });

  test.each([
    ["status: 已回答 # 备注", { status: "已回答" }, []],
    ['status: "已回答" 其他', { status: "已回答" }, []],
    ["status: 完成", {}, ["status 非法值「完成」，按未解答处理"]],
    ["status: [a]", {}, ["status 不是标量，按未解答处理"]],
    ["status:", {}, []],
    ["relations: []", {}, ["relations 不是嵌套结构，已忽略"]],
    ["relations: x", {}, ["relations 不是嵌套结构，已忽略"]],
    ["relations:", {}, []],
    ["book_ids:", {}, ["book_ids 不是字符串数组，已忽略"]],
    ["book_ids: one", {}, ["book_ids 不是字符串数组，已忽略"]],
    ["book_ids: [a, b, a, ' ']", { bookIds: ["a", "b"] }, []],
    ["created_at: [2024]", {}, ["created_at 不是标量，已忽略"]],
    ["book_id:\n  k: v", {}, ["book_id 不是标量，已忽略"]],
    ["book_id: ' b9 '", { bookId: "b9" }, []],
    ["merged_from: 一页", { mergedFrom: ["一页"] }, []],
    ["merged_from:\n  k: v", {}, ["merged_from 不是列表，已忽略"]],
    [
      "status: 已回答\n  indented: x",
      { status: "已回答" },
      ["frontmatter 无法解析的行「indented: x」，已跳过"],
    ],
    ["- stray item", {}, ["frontmatter 无法解析的行「- stray item」，已跳过"]],
    ["status: 未解答\nstatus: 已回答", { status: "已回答" }, []],
    ["url: http://a#b", {}, []],
  ])("%j", (block, fields, warnings) => {
    const result = meta(block);
    expect(result.meta).toEqual({ ...defaultPageMeta(), ...fields });
    expect(result.warnings).toEqual(warnings);
  });

  test("warnings of the split come first; a page without front matter has the defaults", () => {
    expect(parsePageMeta("---\nstatus: x")).toEqual({
      meta: defaultPageMeta(),
      body: "---\nstatus: x",
      warnings: ["frontmatter 围栏未闭合，整篇按正文处理"],
    });
  });
});
