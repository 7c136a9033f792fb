// A page cut into the blocks a review compares: for Markdown the front matter, code
// fences, containers and paragraphs with the spacing between them, so that joining gives
// the text back exactly; for a topic document its head and each top-level node.
import type { DocNode } from "../page-markdown/document";
import { TRAILING_BLOCK_ID } from "../page-markdown/block-id";
import { lexPageMarkdown } from "../page-markdown/markdown-lexer";
import { isParagraphLine, listItemBlockIds } from "../page/block-ids";
import {
  parseTopicDocument,
  serializeTopicDocument,
  type TopicDocument,
} from "../page/topic-document";

export type ReviewBlockKind = "frontmatter" | "code" | "container" | "paragraph" | "tiptap";

export interface ReviewBlock {
  kind: ReviewBlockKind;
  text: string; // without its final line break
  before: string; // the previous block's line break and the blank lines after it
}

export interface ReviewSplit {
  blocks: ReviewBlock[];
  trailing: string;
  native?: TopicDocument;
}

const isBlank = (line: string) => line.trim() === "";
const FENCED = /^ {0,3}(?:`{3,}|~{3,})/;

function frontmatterEnd(lines: string[], start: number): number | null {
  for (let j = start + 1; j < lines.length; j++) {
    const fence = lines[j]!.trim();
    if (fence === "---" || fence === "...") return j;
  }
  return null;
}

// The blocks that the page lexer reads whole among lines[from..]: fenced code and
// colon-fenced blocks, by their first line, with their kind and last line. So a review cuts
// a page where its editor does.
function wholeBlocks(
  lines: string[],
  from: number,
): Map<number, { kind: ReviewBlockKind; end: number }> {
  const found = new Map<number, { kind: ReviewBlockKind; end: number }>();
  // The lexer reads a lone "\r" as a line break, which these lines are not cut at.
  const body = lines
    .slice(from)
    .join("")
    .replace(/\r(?!\n)/g, " ");
  let line = from;
  for (const token of lexPageMarkdown(body)) {
    const breaks = token.raw.split("\n").length - 1;
    const kind: ReviewBlockKind | null =
      token.type === "code" && FENCED.test(token.raw)
        ? "code"
        : token.type === "wikiContainer" || token.type === "wikiColonBlock"
          ? "container"
          : null;
    if (kind) found.set(line, { kind, end: line + breaks - (token.raw.endsWith("\n") ? 1 : 0) });
    line += breaks;
  }
  return found;
}

function splitMarkdown(text: string): ReviewSplit {
  const lines = text.split(/(?<=\n)/);
  const blocks: ReviewBlock[] = [];
  let before = "";
  let i = 0;
  const head = lines[0]?.trim() === "---" ? frontmatterEnd(lines, 0) : null;
  const whole = wholeBlocks(lines, head === null ? 0 : head + 1);
  while (i < lines.length) {
    const line = lines[i]!;
    if (isBlank(line)) {
      before += line;
      i++;
      continue;
    }
    let kind: ReviewBlockKind = "paragraph";
    let end: number;
    const block = whole.get(i);
    if (i === 0 && head !== null) {
      kind = "frontmatter";
      end = head;
    } else if (block) {
      kind = block.kind;
      end = block.end;
    } else {
      let j = i + 1;
      while (j < lines.length && !isBlank(lines[j]!) && !whole.has(j)) j++;
      end = j - 1;
    }
    // Every block ends on one of these lines: the lexer read the same lines.
    while (end > i && isBlank(lines[end]!)) end--;
    const body = lines.slice(i, end + 1).join("");
    const lineBreak = /\r?\n$/.exec(body)?.[0] ?? "";
    blocks.push({ kind, text: body.slice(0, body.length - lineBreak.length), before });
    before = lineBreak;
    i = end + 1;
  }
  return { blocks, trailing: before };
}

export function splitReviewBlocks(text: string): ReviewSplit {
  const native = parseTopicDocument(text);
  if (!native) return splitMarkdown(text);
  return {
    blocks: [
      { kind: "frontmatter", text: native.head, before: "" },
      ...(native.doc.content ?? []).map((node): ReviewBlock => ({
        kind: "tiptap",
        text: JSON.stringify(node),
        before: "",
      })),
    ],
    trailing: "",
    native,
  };
}

export function joinReviewBlocks(split: ReviewSplit): string {
  if (split.native) {
    const head = split.blocks.find((b) => b.kind === "frontmatter")?.text ?? "";
    const content = split.blocks
      .filter((b) => b.kind === "tiptap")
      .map((b) => JSON.parse(b.text) as DocNode);
    return serializeTopicDocument({
      ...split.native,
      head,
      doc: { ...split.native.doc, content },
    });
  }
  return split.blocks.map((b) => b.before + b.text).join("") + split.trailing;
}

const LIST_NODES = new Set(["bulletList", "orderedList", "taskList", "listItem", "taskItem"]);
// Attributes the editor keeps only to write its source back unchanged.
const SOURCE_ATTRIBUTES: Record<string, string> = { table: "wikiRaw", wikiContainer: "raw" };

function withoutAttribute(node: DocNode, name: string): DocNode {
  if (!node.attrs || !(name in node.attrs)) return node;
  const attrs = { ...node.attrs };
  delete attrs[name];
  if (Object.keys(attrs).length > 0) return { ...node, attrs };
  const copy: DocNode = { ...node };
  delete copy.attrs;
  return copy;
}

// Block ids go from paragraphs and headings at the top level and inside lists.
function normalNode(node: DocNode, top: boolean, inList: boolean): DocNode {
  let out = node;
  if ((top || inList) && (node.type === "paragraph" || node.type === "heading"))
    out = withoutAttribute(out, "blockId");
  const source = SOURCE_ATTRIBUTES[node.type];
  if (source) out = withoutAttribute(out, source);
  if (out.content) {
    const list = inList || LIST_NODES.has(node.type);
    out = { ...out, content: out.content.map((child) => normalNode(child, false, list)) };
  }
  return out;
}

function sortedJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(sortedJson).join(",")}]`;
  if (typeof value === "object" && value !== null) {
    const entries = Object.keys(value)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${sortedJson((value as Record<string, unknown>)[k])}`);
    return `{${entries.join(",")}}`;
  }
  return JSON.stringify(value);
}

// What a block compares as: block ids, the editor's source-keeping attributes and the
// line-ending style never count as changes.
export function normalizedBlockTexts(split: ReviewSplit, text: string): string[] {
  let listIds: Map<string, string> | null = null;
  const idOf = () => (listIds ??= listItemBlockIds(text));
  return split.blocks.map((block) => {
    if (block.kind === "tiptap")
      return sortedJson(normalNode(JSON.parse(block.text) as DocNode, true, false));
    return block.text
      .split(/\r?\n/)
      .map((line) => {
        const m = TRAILING_BLOCK_ID.exec(line);
        if (!m) return line;
        return isParagraphLine(line) || idOf().has(m[1]!) ? line.slice(0, m.index) : line;
      })
      .join("\n");
  });
}
