import { describe, expect, test } from "vitest";
import { isModuleState, isModuleTexts, validateModuleAttrs } from "./module-attrs";

describe("validateModuleAttrs", () => {
  test.each([
    [{ version: 2 }, "交互模块版本不受支持"],
    [{ format: "vue" }, "模块代码格式不受支持"],
    [{ code: "x".repeat(512 * 1024 + 1) }, "模块代码最多 512 KB"],
    [{ html: "中".repeat(174_763) }, "交互模块 HTML 超出限制"],
    [{ title: "题".repeat(121) }, "交互模块标题不合法"],
    [{ state: [] }, "交互模块状态必须是有效的 JSON 对象（最多 64 KB）"],
    [{ texts: { a: 1 } }, "模块文字必须是文本字典（最多 64 KB）"],
    [{ layout: "top" }, "交互模块排版不受支持"],
    [{ width: 24 }, "交互模块宽度必须为 25–100"],
    [{ width: Number.NaN }, "交互模块宽度必须为 25–100"],
    // The first broken rule in table order wins.
    [{ width: 0, version: 3 }, "交互模块版本不受支持"],
  ])("%#", (attrs, message) => {
    expect(() => validateModuleAttrs(attrs)).toThrow(message);
  });

  test("only present attributes are checked", () => {
    expect(() => validateModuleAttrs({})).not.toThrow();
    expect(() =>
      validateModuleAttrs({ width: 25, title: "题".repeat(120), html: "中".repeat(174_762) }),
    ).not.toThrow();
  });
});

test.each([
  [{ count: 1, list: [1, "a", null, { nested: true }] }, true],
  [Object.create(null), true],
  [{ n: Infinity }, false],
  [{ f: () => 1 }, false],
  [{ u: undefined }, false],
  [{ d: new Date(0) }, false],
  [{ big: "x".repeat(65_530) }, false],
  [null, false],
])("isModuleState %#", (value, ok) => {
  expect(isModuleState(value)).toBe(ok);
});

test("texts are a state holding only strings", () => {
  expect(isModuleTexts({ "timeline:a": "文字" })).toBe(true);
  expect(isModuleTexts({ a: ["x"] })).toBe(false);
});
