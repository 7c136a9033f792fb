import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { TextParagraphs } from "./text-paragraphs";

// The rule as written: cut at runs of line breaks, trim, headings by pattern, and a line
// joins the paragraph before it after a colon or when it is shorter than 25 characters.
function byTheRule(text: string): [boolean, string][] {
  const out: [boolean, string][] = [];
  let paragraph: string | null = null;
  const flush = () => {
    if (paragraph !== null) out.push([false, paragraph]);
    paragraph = null;
  };
  for (const raw of text.split(/[\r\n]+/)) {
    const line = raw.trim();
    if (!line) continue;
    if (/^\d+\s*[|｜.]/.test(line)) {
      flush();
      out.push([true, line]);
    } else if (paragraph === null) paragraph = line;
    else if (/[：:]$/.test(paragraph) || line.length < 25) paragraph += line;
    else {
      flush();
      paragraph = line;
    }
  }
  flush();
  return out;
}

function split(text: string): [boolean, string][] {
  const p = new TextParagraphs(text);
  return Array.from({ length: p.count }, (_, i) => {
    expect(p.length(i)).toBe(p.text(i).length);
    return [p.heading(i), p.text(i)];
  });
}

const long = "这是一行足足有三十个字符长的正文内容，用来测试段落合并规则是否";

describe("TextParagraphs", () => {
  it.each([
    ["a licence as Debian ships it", readFileSync("/usr/share/common-licenses/GPL-3", "utf8")],
    ["Windows line ends", `${long}\r\n${long}\r\n\r\n短一点\r\n`],
    [
      "headings of every form",
      `12 ｜ 第二节\n3|x\n4. four\n5\u3000.five\n6a. not one\n.7 nor this`,
    ],
    ["lines after colons", `${long}：\n${long}\n${long}:\nshort`],
    [
      "white space of every kind around lines",
      `\u3000\u3000${long}\u3000\n\ufeff  \t\n\u00a0${long}\u2028\n\u2003short\u202f\n\v\f`,
    ],
    ["blank text", " \n\n \u3000 "],
  ])("splits %s as the rule does", (_, text) => {
    expect(split(text)).toEqual(byTheRule(text));
  });

  it("finds a paragraph of many short lines in one pass", () => {
    const lines = Array.from({ length: 200_000 }, (_, i) => `第${i}行`);
    const text = `1. 开头\n${lines.join("\n")}\n2. 结尾`;
    expect(split(text)).toEqual([
      [true, "1. 开头"],
      [false, lines.join("")],
      [true, "2. 结尾"],
    ]);
  });
});
