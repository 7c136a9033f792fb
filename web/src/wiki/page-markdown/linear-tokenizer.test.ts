// The lexer's sticky rules read every text as marked's own do, and lexing a page costs the
// same per block however long the page is.
import { Marked } from "marked";
import { afterEach, describe, expect, test } from "vitest";
import { isAnchored, LinearTokenizer } from "./linear-tokenizer";
import { parsePageMarkdown } from "./markdown-parse";

const stock = () => new Marked({ gfm: true });
const linear = () => stock().setOptions({ tokenizer: new LinearTokenizer() });

// One of each block, with the underlined headings, near misses and interruptions that the
// heading rule's shortcut must leave alone.
const PAGE = [
  "# 标题 ^ab12cd",
  "下划线标题\n===",
  "两行的\n二级标题\n---",
  "不是标题\n\n===",
  "空白行也隔开\n  \n---",
  "缩进太深\n    ===",
  "列表里\n- 项\n---",
  '正文 **加粗** *斜体* ~~删~~ `代码` [链接](https://example.com "题") ![图](a.png) <kbd>k</kbd>',
  "见 [参考][ref] 与 https://example.org。\n\n[ref]: https://example.net",
  "- 一 ^k3j9x2\n- 二\n  - 二点一\n\n3. 三\n4. 四\n   续行\n\n- [ ] 待办\n- [x] 完成",
  "| a | b |\n|:---|---:|\n| 1 | 2 |\n| x \\| y | `c` |",
  "```ts\nconst a = 1;\n\n```\n\n    缩进代码",
  "> 引用\n>\n> > 嵌套\n继续",
  '<div class="box">\n  <b>块</b>\n</div>\n\n<!-- 注释 -->',
  "$$\nx^2\n$$\n\n行内 $e^{i\\pi}$ 与 [[页面|别名]]",
  ":::note\n提示\n:::\n\n:::grid{cols=2}\n:::card\n甲\n:::\n:::",
  "***\n\n- - -\n\n___",
  "行尾两个空格  \n换行\\\n反斜杠换行",
].join("\n\n");

test("the sticky rules give the tokens of marked's own", () => {
  for (const text of [PAGE, PAGE.replace(/\n/g, "\r\n"), `${PAGE}\n`.repeat(3)])
    expect(linear().lexer(text)).toEqual(stock().lexer(text));
});

test.each([
  ["^a", true],
  ["^a|^b", true],
  ["^(?:a|b)c", true],
  ["^[|(]x", true],
  ["^a\\|b", true],
  ["^a|b", false],
  ["(?:^a)", false],
  ["a^", false],
  ["", false],
])("the pattern %j is anchored: %s", (source, anchored) => {
  expect(isAnchored(source)).toBe(anchored);
});

// The work of a regular expression engine that tries each start position in turn (as the
// web view's interpreter does, even for a pattern anchored by "^"): the distance scanned
// to the match, or to the end of the text when there is none; a sticky expression tries
// its start only.
let scanned = 0;
const exec = RegExp.prototype.exec;
function countScans() {
  scanned = 0;
  RegExp.prototype.exec = function (this: RegExp, text: string) {
    const from = this.global || this.sticky ? this.lastIndex : 0;
    const found = exec.call(this, text);
    scanned += this.sticky ? 1 : found ? found.index + found[0].length - from : text.length - from;
    return found;
  };
}
afterEach(() => {
  RegExp.prototype.exec = exec;
});

describe("lexing a page four times as long costs four times as much", () => {
  const cost = (lex: (text: string) => unknown, copies: number) => {
    const text = `${PAGE}\n\n`.repeat(copies);
    countScans();
    lex(text);
    RegExp.prototype.exec = exec;
    return scanned;
  };

  test.each([
    ["the page lexer and reader", (text: string) => parsePageMarkdown(text)],
    ["marked with the sticky rules", (text: string) => linear().lexer(text)],
  ])("%s", (_, lex) => {
    const ratio = cost(lex, 40) / cost(lex, 10);
    expect(ratio).toBeGreaterThan(3);
    expect(ratio).toBeLessThan(5);
  });

  // The measure itself: marked's own rules scan the rest of the page at every block.
  test("marked's own rules do not", () => {
    const lex = (text: string) => stock().lexer(text);
    expect(cost(lex, 40) / cost(lex, 10)).toBeGreaterThan(10);
  });
});
