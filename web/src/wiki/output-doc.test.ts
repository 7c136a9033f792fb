import { describe, expect, it } from "vitest";
import { isOutputDocRel } from "./output-doc";

describe("isOutputDocRel", () => {
  it.each([
    ["输出/报告.md", true],
    ["输出/报告.MD", true],
    ["输出/a/b.md", false],
    ["输出报告.md", false],
    ["questions/输出/x.md", false],
    ["输出/报告.txt", false],
    ["输出/", false],
  ])("%s -> %s", (rel, expected) => {
    expect(isOutputDocRel(rel)).toBe(expected);
  });
});
