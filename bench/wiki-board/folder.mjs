// The knowledge base the board benchmark chooses, generated from a fixed seed.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { pageWriter } from "../page-model/corpus.mjs";

const STATUSES = ["未解答", "部分回答", "已回答"];

// Pages as the outside agent writes them: front matter with status, dates, books and
// relations, a title, headings, running text with links to other pages of the folder (and
// some to pages that do not exist), lists, tables, code and formulas; 2 to 5 KB each.
// Answers how many of them are topics (question pages).
export function layOut(dir, count) {
  const writer = pageWriter(7);
  const pick = (n) => Math.floor(writer.next() * n);
  const kinds = [
    ["questions", "问题"],
    ["sources", "来源"],
    ["concepts", "概念"],
    ["entities", "实体"],
  ];
  const name = (i) => `${kinds[i % 4][1]}${i}`;
  const other = (kind) => name(pick(count / 4) * 4 + kind);
  const linkLine = () =>
    `参见 [[${other(2)}]]、[[${other(1)}|这份来源]]、[[${other(3)}]]，以及 [[${other(0)}]] 的回答。`;
  let questions = 0;
  for (let i = 0; i < count; i++) {
    const kind = i % 4;
    const folder = kind === 2 && i % 3 === 0 ? "concepts/宏观" : kinds[kind][0];
    const head = ["---"];
    if (kind === 0) {
      questions++;
      head.push(`status: ${STATUSES[i % 3]}`);
    }
    head.push(
      `created_at: 2025-${String(1 + (i % 12)).padStart(2, "0")}-${String(1 + (i % 28)).padStart(2, "0")}`,
    );
    if (kind === 0) head.push(`book_ids: [b${i}, b${i + 1}]`);
    if (kind === 1) head.push(`book_id: b${i}`);
    head.push(
      "relations:",
      `  parent: [${kind === 0 && i > 0 ? other(0) : ""}]`,
      "  children: []",
      `  related: [${other(2)}, ${other(3)}]`,
      "  depends_on: []",
      `  conflicts_with: [${i % 50 === 0 ? other(kind) : ""}]`,
      "---",
    );
    const blocks = [];
    const blockCount = 10 + pick(10);
    for (let b = 0; b < blockCount; b++) blocks.push(b % 3 === 0 ? linkLine() : writer.block());
    mkdirSync(path.join(dir, folder), { recursive: true });
    writeFileSync(
      path.join(dir, folder, `${name(i)}.md`),
      `${head.join("\n")}\n\n# ${name(i)}\n\n${blocks.join("\n\n")}\n`,
    );
  }
  return questions;
}
