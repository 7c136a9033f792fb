// Markdown written by others, as test data: the Debian documentation pages kept under
// fixtures/markdown, and the CommonMark specification's examples (tabs are shown there as
// "→").
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { tests } from "commonmark-spec";

const DEBIAN = path.join(import.meta.dirname, "fixtures/markdown/debian");

export const debianPages = (): [string, string][] =>
  readdirSync(DEBIAN)
    .sort()
    .map((name) => [name, readFileSync(path.join(DEBIAN, name), "utf8")]);

export const commonMarkExamples = (): [string, string][] =>
  tests.map((example) => [
    `example ${example.number} (${example.section})`,
    example.markdown.replace(/→/g, "\t"),
  ]);

// Pages made here with what the knowledge base's pages hold: front matter, wiki links,
// tables, formulas, footnotes, HTML blocks, task lists, nested lists, fences.
export const handMadePages: [string, string][] = [
  [
    "front matter with the blank line other tools write before the body",
    "---\nstatus: 部分回答\ncreated_at: 2024-05-01\nbook_ids:\n  - b1\nrelations:\n  parent:\n    - 利率\n---\n\n# 理解利率\n\n正文第一段。\n",
  ],
  ["front matter directly followed by the body", "---\nstatus: 已回答\n---\n# 标题\n\n段落\n"],
  ["front matter and nothing else", "---\ntitle: x\n---\n"],
  ["a byte-order mark before the front matter", "\uFEFF---\nstatus: 未解答\n---\n\n正文\n"],
  ["a file without a final newline", "---\na: b\n---\n\n最后一行没有换行"],
  [
    "Windows line ends throughout",
    "---\r\nstatus: 已回答\r\n---\r\n\r\n# 标题\r\n\r\n一段 **加粗** 文字\r\n第二行\r\n\r\n- 项目一\r\n- 项目二\r\n\r\n| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n",
  ],
  [
    "tables, compact and padded, with alignment and an escaped pipe",
    "|a|b|\n|-|-|\n|1|2|\n\n| 左 | 中 | 右 |\n| :--- | :---: | ---: |\n| x \\| y | `a\\|b` | **粗** |\n",
  ],
  ["a table whose rows are short of cells", "| a | b | c |\n|---|---|---|\n| 1 |\n| 1 | 2 |\n"],
  [
    "footnotes",
    "正文引用[^1]，再引用[^note]。\n\n[^1]: 第一条脚注。\n[^note]: https://example.com/a\n",
  ],
  [
    "HTML blocks and inline HTML",
    '<div class="box">\n  <b>粗体</b>\n</div>\n\n<!-- 注释 -->\n\n段落里有 <kbd>Ctrl</kbd> 和 <br> 换行。\n\n<details>\n<summary>更多</summary>\n\n内容\n\n</details>\n',
  ],
  [
    "display and inline formulas",
    "$$\n\\int_0^1 x^2 \\, dx = \\frac{1}{3}\n$$\n\n行内 $e^{i\\pi}+1=0$ 与价格 $5 和 $6。\n\n$$a$$ b 不是公式\n",
  ],
  [
    "containers, nested and unknown directives",
    ':::grid{cols=3}\n:::card\n甲\n:::\n:::card\n乙\n:::\n:::\n\n:::note\n提示 **重要**\n:::\n\n:::warning\n未知种类\n:::\n\n:::note 标题文字\n带标题\n:::\n\n:::excerpt{src="sources/a b.md" block=k3j9x2}\n摘录\n:::\n\n::leaf[叶子指令]\n\n:::note\n没有闭合\n',
  ],
  [
    "CJK text with emphasis",
    "中文**强调**中文，*斜体*也行；~~删除~~。\n\n**「引号里的粗体」**后面紧跟文字。\n\n混排 English **粗体 bold** 文字。\n",
  ],
  [
    "block ids at the top, in lists and where they stay text",
    "结论如下 ^k3j9x2\n\n## 小节 ^x1y2\n\n- 列表项 ^ab12cd\n  - 子项 ^cd34ef\n\n> 引用里 ^ef56gh\n\n:::note\n容器里 ^gh78ij\n:::\n\n结论^k3j9x3\n",
  ],
  [
    "wiki links, book links, citations and aliases",
    "见 [[为什么]]、[[questions/为什么.md|别名]]、[[sources/书#^ab12cd]]、[[book:9f1c2e]] 和 [[A#^AB12]]。\n",
  ],
  [
    "raw pieces: escapes and character references",
    "星号 \\*不是强调\\*，&amp; &lt;b&gt; &#x4E2D; &nbsp; 和 \\[[不是链接]]。\n",
  ],
  ["empty paragraphs between blocks", "第一段\n\n\n\n第二段\n\n\n\n&nbsp;\n\n&nbsp;\n\n第三段\n"],
  [
    "lists: bullets, numbers, tasks and nesting",
    "- 一\n- 二\n  - 二点一\n  - 二点二\n- 三\n\n3. 从三开始\n4. 四\n   - 嵌套\n\n- [ ] 待办\n- [x] 完成\n  说明\n\n另一个列表：\n\n- [ ] 混合\n- 普通\n",
  ],
  [
    "list items that open with another block",
    "- ```js\n  code()\n  ```\n- <div>块</div>\n- > 引用\n",
  ],
  [
    "code blocks, with a fence inside",
    "```ts\nconst a = 1;\n```\n\n````md\n```\n内层\n```\n````\n\n```\n\n保留空行\n\n```\n",
  ],
  [
    "marks: nested, links, images and code inside links",
    '**粗 *都有*** 普通 *斜 **粗** 斜*\n\n[链接](https://example.com "标题") 与 [`code`](src/a.ts) 与 **`粗代码`**\n\n![图](images/a.png "说明")\n\n![只有图](b.png)\n',
  ],
  [
    "addresses written bare or in angle brackets, reference links",
    '访问 https://example.com 或 <https://example.org>。\n\n见 [参考][ref] 和 [ref]。\n\n[ref]: https://example.net "参考站"\n',
  ],
  ["quotes", "> 引用第一段\n> 继续\n>\n> 第二段\n>\n> > 嵌套\n"],
  ["headings, rules and hard breaks", "# 一\n\n###### 六\n\n---\n\n行尾两个空格  \n换行\n"],
  ["an empty page", ""],
  ["only white space", "\n\n"],
];
