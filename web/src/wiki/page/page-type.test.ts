import { expect, test } from "vitest";
import { pageSummary } from "./page-summary";
import { pageTitleOf, pageTypeOf } from "./page-type";

test.each([
  ["questions/为什么.md", "question", "为什么"],
  ["questions/a/B.MD", "question", "B"],
  ["sources/deep/er/书.md", "source", "书"],
  ["concepts/x.md", "concept", "x"],
  ["entities/y.md", "entity", "y"],
  ["输出/报告.md", "output", "报告"],
  ["输出/x/y.md", null, "y"],
  ["questions/CLAUDE.md", null, "CLAUDE"],
  ["CLAUDE.md", null, "CLAUDE"],
  ["questions/图.png", null, "图.png"],
  ["notes/x.md", null, "x"],
  ["x.md", null, "x"],
])("%s", (rel, type, title) => {
  expect(pageTypeOf(rel)).toBe(type);
  expect(pageTitleOf(rel)).toBe(title);
});

test.each([
  [
    "# 标题\n\n- 列表\n1) 有序\n:::note\n```\n---\n![图](a.png)\n\n  正文 **加粗** `代码` [[页#^abcd|别名]] [[其他#小节]] ^ab12cd\n",
    "正文 加粗 代码 别名 其他",
  ],
  ["#标签不是标题", "#标签不是标题"],
  ["^abcd12 只有", "^abcd12 只有"],
  ["字".repeat(100), "字".repeat(80)],
  ["字".repeat(79) + "😀", "字".repeat(79)],
  ["# only a heading", ""],
  ["", ""],
  ["\n\n", ""],
  ["# 标题\n\n最后一行", "最后一行"],
  ["\n第一行\n第二行\n", "第一行"],
])("pageSummary %#", (body, summary) => {
  expect(pageSummary(body)).toBe(summary);
});
