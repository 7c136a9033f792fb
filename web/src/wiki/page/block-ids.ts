// Citable blocks of a page and their ids: finding, numbering and giving a block an id, in a
// Markdown page (the id ends the block's last line) or a topic document (the `blockId`
// attribute of a paragraph or heading).
import type { Token, Tokens } from "marked";
import { isBlockId, TRAILING_BLOCK_ID } from "../page-markdown/block-id";
import type { DocNode } from "../page-markdown/document";
import { lexPageMarkdown } from "../page-markdown/markdown-lexer";
import { markdownHeadAndBody } from "./frontmatter-split";
import { nodePlainText } from "./node-text";
import { parseTopicDocument, serializeTopicDocument, type TopicDocument } from "./topic-document";

const ID_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";

// Six characters drawn uniformly: bytes of 252 and above are drawn again, so that every
// character is equally likely.
export function newBlockId(): string {
  let id = "";
  const bytes = new Uint8Array(16);
  while (id.length < 6) {
    crypto.getRandomValues(bytes);
    for (const byte of bytes) {
      if (byte < 252 && id.length < 6) id += ID_ALPHABET[byte % 36];
    }
  }
  return id;
}

export function stripBlockId(line: string): string {
  const m = TRAILING_BLOCK_ID.exec(line);
  return m ? line.slice(0, m.index) : line;
}

const trailingId = (line: string) => TRAILING_BLOCK_ID.exec(line)?.[1] ?? null;

// Not indented code, not a list item, not a quote.
export function isParagraphLine(line: string): boolean {
  if (/^(?: {4}|\t)/.test(line)) return false;
  return !/^[ \t]*(?:(?:[-*+]|\d+[.)])[ \t]|>)/.test(line);
}

const HEADING_MARKER = /^#{1,6}[ \t]+/;
const isHeading = (line: string) => /^[ \t]*#{1,6}(?:[ \t]|$)/.test(line);
const NOT_CITABLE = /^[ \t]*(?:\||```|~~~|:::|<|(?:-{3,}|\*{3,}|_{3,})[ \t]*$)/;

// The ids of list items (at any depth of lists) and the texts they end.
export function listItemBlockIds(text: string): Map<string, string> {
  const ids = new Map<string, string>();
  if (!/\^[a-z0-9]{4,12}/.test(text)) return ids;
  const visit = (tokens: Token[], inItem: boolean) => {
    for (const token of tokens) {
      if (token.type === "list") {
        for (const item of (token as Tokens.List).items) visit(item.tokens, true);
      } else if (
        inItem &&
        (token.type === "text" || token.type === "paragraph" || token.type === "heading")
      ) {
        const m = TRAILING_BLOCK_ID.exec(token.text);
        const id = m?.[1];
        if (m && id !== undefined && !ids.has(id)) ids.set(id, token.text.slice(0, m.index).trim());
      }
    }
  };
  visit(lexPageMarkdown(markdownHeadAndBody(text).body) as Token[], false);
  return ids;
}

interface BodyBlock {
  number: number;
  lines: string[]; // without "\r"
  first: number; // index of its first line in the body
}

// Runs of non-blank lines, numbered from 1.
function bodyBlocks(bodyLines: string[]): BodyBlock[] {
  const blocks: BodyBlock[] = [];
  let current: BodyBlock | null = null;
  bodyLines.forEach((line, i) => {
    if (line.trim() === "") {
      current = null;
      return;
    }
    if (!current) {
      current = { number: blocks.length + 1, lines: [], first: i };
      blocks.push(current);
    }
    current.lines.push(line);
  });
  return blocks;
}

// A block holds at least one line.
const isCitable = (block: BodyBlock) =>
  isParagraphLine(block.lines[0]!) && !NOT_CITABLE.test(block.lines[0]!);

function citableText(block: BodyBlock): string {
  const lines = [...block.lines];
  lines[lines.length - 1] = stripBlockId(lines.at(-1)!);
  return lines.join("\n").trim().replace(HEADING_MARKER, "");
}

const bodyLinesOf = (text: string) => markdownHeadAndBody(text).body.replace(/\r/g, "").split("\n");

export interface CitableParagraph {
  index: number;
  text: string;
  blockId: string | null;
}

const isTextBlock = (node: DocNode) => node.type === "paragraph" || node.type === "heading";
const LIST_NODES = new Set(["bulletList", "orderedList", "taskList", "listItem", "taskItem"]);

// The paragraph or heading with the id: the node itself, or one reached from it through
// lists only.
function blockWithId(node: DocNode, id: string): DocNode | null {
  if (isTextBlock(node)) return node.attrs?.blockId === id ? node : null;
  if (!LIST_NODES.has(node.type)) return null;
  for (const child of node.content ?? []) {
    const found = blockWithId(child, id);
    if (found) return found;
  }
  return null;
}

function topLevelIndexOf(document: TopicDocument, id: string): number | null {
  const index = (document.doc.content ?? []).findIndex((node) => blockWithId(node, id) !== null);
  return index < 0 ? null : index;
}

export function listCitableParagraphs(text: string): CitableParagraph[] {
  const document = parseTopicDocument(text);
  if (document) {
    return (document.doc.content ?? []).flatMap((node, i) => {
      const plain = nodePlainText(node);
      if (!isTextBlock(node) || plain.trim() === "") return [];
      const id = node.attrs?.blockId;
      return [{ index: i + 1, text: plain, blockId: typeof id === "string" ? id : null }];
    });
  }
  return bodyBlocks(bodyLinesOf(text)).flatMap((block) => {
    const plain = isCitable(block) ? citableText(block) : "";
    return plain === ""
      ? []
      : [{ index: block.number, text: plain, blockId: trailingId(block.lines.at(-1)!) }];
  });
}

// Gives the block numbered index the id; the text comes back unchanged when that block
// cannot take one (not citable, already has an id).
export function setParagraphBlockId(text: string, index: number, id: string): string {
  if (!isBlockId(id)) return text;
  const document = parseTopicDocument(text);
  if (document) {
    const node = document.doc.content?.[index - 1];
    if (!node || !isTextBlock(node) || node.attrs?.blockId) return text;
    const content = [...document.doc.content!];
    content[index - 1] = { ...node, attrs: { ...node.attrs, blockId: id } };
    return serializeTopicDocument({ ...document, doc: { ...document.doc, content } });
  }
  const { head, body } = markdownHeadAndBody(text);
  const lines = body.split("\n");
  const block = bodyBlocks(lines.map((line) => line.replace(/\r/g, ""))).find(
    (b) => b.number === index,
  );
  if (!block || !isCitable(block) || trailingId(block.lines.at(-1)!) !== null) return text;
  const last = block.first + block.lines.length - 1;
  const lastLine = lines[last]!;
  const cr = lastLine.endsWith("\r") ? "\r" : "";
  lines[last] = `${lastLine.replace(/[ \t\r]+$/, "")} ^${id}${cr}`;
  return head.replace(/^\uFEFF/, "") + lines.join("\n");
}

export function paragraphNumberOfBlock(text: string, id: string): number | null {
  if (!isBlockId(id)) return null;
  const document = parseTopicDocument(text);
  if (document) {
    const index = topLevelIndexOf(document, id);
    return index === null ? null : index + 1;
  }
  const listIds = listItemBlockIds(text);
  const bodyLines = bodyLinesOf(text);
  const at = bodyLines.findIndex(
    (line) => trailingId(line) === id && (isParagraphLine(line) || listIds.has(id)),
  );
  if (at < 0) return null;
  return (
    bodyBlocks(bodyLines).find((b) => at >= b.first && at < b.first + b.lines.length)?.number ??
    null
  );
}

export function findBlockText(text: string, id: string): string | null {
  if (!isBlockId(id)) return null;
  const document = parseTopicDocument(text);
  if (document) {
    for (const node of document.doc.content ?? []) {
      const found = blockWithId(node, id);
      if (found) return nodePlainText(found).trim();
    }
    return null;
  }
  const listText = listItemBlockIds(text).get(id);
  if (listText !== undefined) return listText;
  const lines = text.replace(/\r/g, "").split("\n");
  const at = lines.findIndex((line) => trailingId(line) === id && isParagraphLine(line));
  const found = lines[at];
  if (found === undefined) return null;
  if (isHeading(found)) return stripBlockId(found).trim().replace(HEADING_MARKER, "").trim();
  const paragraph = [stripBlockId(found)];
  for (let i = at - 1; i >= 0; i--) {
    const line = lines[i]!;
    if (line.trim() === "" || !isParagraphLine(line) || isHeading(line)) break;
    paragraph.unshift(line);
  }
  return paragraph.join("\n").trim();
}
