// Reading a page body into the editor document. Whatever the editor does not model is kept
// as a raw piece holding its source, so writing the document back gives that source again.
import type { Token, Tokens } from "marked";
import { TRAILING_BLOCK_ID } from "./block-id";
import {
  closingSpace,
  codeStyle,
  headingStyle,
  itemStyle,
  listStyle,
  quoteStyle,
  sourceText,
  type BlockSource,
  type BlockStyle,
} from "./block-source";
import { emptyParagraph, type DocMark, type DocNode } from "./document";
import type { ReadPage } from "./kept-sources";
import { linkTail } from "./link-syntax";
import { lexPageMarkdown, type PageToken } from "./markdown-lexer";
import { editorSchema } from "./schema";
import { tableRowCells } from "./table-rows";
import { parseWikiLink } from "./wiki-link-syntax";

// Block ids are kept where the page model finds them: on blocks at the top of the page and
// on blocks reached from there through lists only. Every block read gets its source.
interface BlockContext {
  idsKept: boolean;
  sources: WeakMap<DocNode, BlockSource>;
}

const nested = (context: BlockContext): BlockContext => ({ ...context, idsKept: false });

const rawBlock = (text: string): DocNode =>
  text === ""
    ? { type: "wikiRawBlock" }
    : { type: "wikiRawBlock", content: [{ type: "text", text }] };

// Marks are kept in the schema's order, as the editor keeps them.
let markOrder: string[] | null = null;
const markRank = (mark: DocMark) =>
  (markOrder ??= Object.keys(editorSchema().marks)).indexOf(mark.type);

function withMark(marks: DocMark[], mark: DocMark): DocMark[] {
  if (marks.some((m) => m.type === mark.type)) return marks;
  return [...marks, mark].sort((a, b) => markRank(a) - markRank(b));
}

function sameMarks(a: DocMark[] | undefined, b: DocMark[] | undefined): boolean {
  if (a === b) return true;
  const x = a ?? [];
  const y = b ?? [];
  return x.length === y.length && x.every((m, i) => JSON.stringify(m) === JSON.stringify(y[i]));
}

class InlineBuilder {
  readonly nodes: DocNode[] = [];
  // The first delimiter of each kind and the first hard break, as written.
  readonly style: BlockStyle = {};

  note(key: "em" | "strong" | "strike" | "code" | "hardBreak", raw: string): void {
    this.style[key] ??= raw;
  }

  text(text: string, marks: DocMark[]): void {
    if (text === "") return;
    const last = this.nodes.at(-1);
    if (last?.type === "text" && sameMarks(last.marks, marks)) {
      last.text += text;
      return;
    }
    this.nodes.push(marks.length ? { type: "text", text, marks } : { type: "text", text });
  }

  atom(node: DocNode, marks: DocMark[]): void {
    this.nodes.push(marks.length ? { ...node, marks } : node);
  }
}

// A link or image the editor writes back exactly as it stands; any other (reference style,
// escapes in its text or address, another title quote) is kept as written.
const writtenAsRead = (token: Tokens.Link | Tokens.Image, opening: string) =>
  token.raw === opening + token.text + linkTail(token.href, token.title);

function readInline(tokens: PageToken[] | undefined, marks: DocMark[], out: InlineBuilder): void {
  for (const token of tokens ?? []) {
    switch (token.type) {
      case "text":
        out.text(token.raw, marks);
        break;
      case "strong":
      case "em":
      case "del": {
        if (token.type === "em") out.note("em", token.raw.slice(0, 1));
        else if (token.type === "strong") out.note("strong", token.raw.slice(0, 2));
        else out.note("strike", token.raw.startsWith("~~") ? "~~" : "~");
        readInline(
          (token as Tokens.Strong).tokens,
          withMark(marks, { type: { strong: "bold", em: "italic", del: "strike" }[token.type] }),
          out,
        );
        break;
      }
      case "codespan": {
        const fence = /^`+/.exec(token.raw)![0].length;
        out.note("code", token.raw.slice(0, fence));
        const text = token.raw.slice(fence, token.raw.length - fence);
        if (text === "") out.atom({ type: "wikiRawInline", attrs: { raw: token.raw } }, marks);
        else out.text(text, withMark(marks, { type: "code" }));
        break;
      }
      case "link": {
        const link = token as Tokens.Link;
        // Bare and bracketed addresses stay the text they were written as.
        if ((link as Tokens.Link & { autolink?: boolean }).autolink) out.text(link.raw, marks);
        else if (!writtenAsRead(link, "[") || link.tokens.length === 0)
          out.atom({ type: "wikiRawInline", attrs: { raw: link.raw } }, marks);
        else {
          const attrs: Record<string, unknown> = { href: link.href };
          if (link.title) attrs.title = link.title;
          readInline(link.tokens, withMark(marks, { type: "link", attrs }), out);
        }
        break;
      }
      case "image": {
        const image = token as Tokens.Image;
        if (!writtenAsRead(image, "![")) {
          out.atom({ type: "wikiRawInline", attrs: { raw: image.raw } }, marks);
          break;
        }
        out.atom(
          {
            type: "image",
            attrs: { src: image.href, alt: image.text, title: image.title || null },
          },
          marks,
        );
        break;
      }
      case "br":
        out.note("hardBreak", token.raw);
        out.atom({ type: "hardBreak" }, []);
        break;
      case "wikiLink": {
        const { target, alias, blockId } = parseWikiLink(token.raw);
        out.atom(
          { type: "wikiLink", attrs: { raw: token.raw, target, alias, bookId: null, blockId } },
          marks,
        );
        break;
      }
      case "wikiMathInline":
        out.atom({ type: "mathInline", attrs: { raw: token.raw } }, marks);
        break;
      case "checkbox":
        // A task box in a list that is not a task list stays the text it was.
        out.text(token.raw, marks);
        break;
      default:
        // Inline HTML, escapes and anything else the editor does not model.
        out.atom({ type: "wikiRawInline", attrs: { raw: token.raw } }, marks);
    }
  }
}

// A paragraph or heading: its inline content, with a trailing block id cut off its last
// text when ids are kept here, and the delimiters it was written with.
function textBlock(
  type: "paragraph" | "heading",
  tokens: PageToken[] | undefined,
  context: BlockContext,
  attrs: Record<string, unknown> = {},
  prefix?: string,
): { node: DocNode; style: BlockStyle } {
  const out = new InlineBuilder();
  if (prefix) out.text(prefix, []);
  readInline(tokens, [], out);
  const content = out.nodes;
  const last = content.at(-1);
  if (context.idsKept && last?.type === "text") {
    const m = TRAILING_BLOCK_ID.exec(last.text!);
    if (m) {
      attrs = { ...attrs, blockId: m[1] };
      last.text = last.text!.slice(0, m.index);
      if (last.text === "") content.pop();
    }
  }
  const node: DocNode = { type };
  if (Object.keys(attrs).length) node.attrs = attrs;
  if (content.length) node.content = content;
  return { node, style: out.style };
}

function record(context: BlockContext, node: DocNode, source: BlockSource): DocNode {
  context.sources.set(node, source);
  return node;
}

// The white space around blocks read from tokens: before each block, and after the last.
function gapsAround(tokens: PageToken[], made: (DocNode | null)[]): string[] {
  const gaps: string[] = [];
  let gap = "";
  tokens.forEach((token, i) => {
    if (!made[i]) {
      gap += token.raw;
      return;
    }
    gaps.push(gap);
    gap = closingSpace(token.raw);
  });
  gaps.push(gap);
  return gaps;
}

function readList(list: Tokens.List, context: BlockContext): DocNode {
  const asTasks = !list.ordered && list.items.every((item) => item.task);
  const items = list.items.map((item): DocNode => {
    let tokens = item.tokens as PageToken[];
    let prefix: string | undefined;
    let box: string | undefined;
    if (item.task) {
      const token = tokens[0]?.type === "checkbox" ? tokens[0] : undefined;
      box = token?.raw;
      if (token) tokens = tokens.slice(1);
      if (asTasks) {
        // In a loose list the box opens the first paragraph: its source starts after it.
        const first = tokens[0] as Tokens.Paragraph | undefined;
        const inner = first?.tokens?.[0];
        if (!token && inner?.type === "checkbox") {
          box = inner.raw;
          const raw = first!.raw.startsWith(inner.raw) ? first!.raw.slice(inner.raw.length) : "";
          tokens = [{ ...first!, raw, tokens: first!.tokens.slice(1) }, ...tokens.slice(1)];
        }
      } else if (token) prefix = token.raw;
    }
    const { nodes, gaps } = readBlocks(tokens, context, prefix);
    // An item opens with a paragraph; one that opens with another block gets an empty one.
    if (nodes[0]?.type !== "paragraph") {
      nodes.unshift(emptyParagraph());
      gaps.unshift("");
    }
    const node: DocNode = asTasks
      ? { type: "taskItem", attrs: { checked: !!item.checked }, content: nodes }
      : { type: "listItem", content: nodes };
    return record(context, node, {
      text: sourceText(item.raw),
      style: itemStyle(item, box),
      gaps,
    });
  });
  const gaps = ["", ...list.items.map((item) => closingSpace(item.raw))];
  let node: DocNode;
  if (asTasks) node = { type: "taskList", content: items };
  else if (!list.ordered) node = { type: "bulletList", content: items };
  else {
    const start = typeof list.start === "number" ? list.start : 1;
    node =
      start === 1
        ? { type: "orderedList", content: items }
        : { type: "orderedList", attrs: { start }, content: items };
  }
  return record(context, node, { text: sourceText(list.raw), style: listStyle(list), gaps });
}

function readTable(table: Tokens.Table, context: BlockContext): DocNode {
  // A row with more cells than the header (a "|" inside a wiki link, say) would lose the
  // extra ones; such a table is kept as it was written.
  const raw = table.raw.replace(/\n+$/, "");
  const columns = table.header.length;
  if (raw.split("\n").some((line) => line.trim() !== "" && tableRowCells(line).length > columns))
    return rawBlock(raw);
  const inCells = nested(context);
  const cell = (type: string, c: Tokens.TableCell): DocNode => {
    const node: DocNode = { type, content: [textBlock("paragraph", c.tokens, inCells).node] };
    if (c.align) node.attrs = { align: c.align };
    return node;
  };
  const rows: DocNode[] = [
    { type: "tableRow", content: table.header.map((c) => cell("tableHeader", c)) },
    ...table.rows.map((row) => ({
      type: "tableRow",
      content: row.map((c) => cell("tableCell", c)),
    })),
  ];
  return { type: "table", attrs: { wikiRaw: raw }, content: rows };
}

// The blocks inside a quote or container, read as nested blocks, with the white space
// around them.
function readInner(tokens: PageToken[], context: BlockContext) {
  const { nodes, gaps } = readBlocks(tokens, nested(context));
  return nodes.length ? { content: nodes, gaps } : { content: [emptyParagraph()] };
}

// The node of one block token, or none; a prefix (a task box written as text) opens the
// first paragraph.
function readBlock(token: PageToken, context: BlockContext, prefix?: string): DocNode | null {
  const source = sourceText(token.raw);
  const kept = (node: DocNode, style: BlockStyle = {}, extra: Partial<BlockSource> = {}) =>
    record(context, node, { text: source, style, ...extra });
  switch (token.type) {
    case "space":
      return null;
    case "paragraph":
    case "text": {
      const read = textBlock("paragraph", (token as Tokens.Paragraph).tokens, context, {}, prefix);
      return record(context, read.node, { text: (prefix ?? "") + source, style: read.style });
    }
    case "heading": {
      const read = textBlock("heading", token.tokens, context, { level: token.depth });
      return kept(read.node, { ...read.style, ...headingStyle(token as Tokens.Heading, source) });
    }
    case "code": {
      const attrs = { language: token.lang || null };
      // marked adds a newline to fenced code that ends with an empty line; the lines
      // between the fences are the code.
      const fenced = (token as Tokens.Code).codeBlockStyle !== "indented";
      const text = fenced && token.text.endsWith("\n") ? token.text.slice(0, -1) : token.text;
      const node: DocNode =
        text === ""
          ? { type: "codeBlock", attrs }
          : { type: "codeBlock", attrs, content: [{ type: "text", text }] };
      const { style, open } = codeStyle(token as Tokens.Code, source);
      return kept(node, style, { open });
    }
    case "hr":
      return kept({ type: "horizontalRule" });
    case "blockquote": {
      const inner = readInner(token.tokens as PageToken[], context);
      return kept({ type: "blockquote", content: inner.content }, quoteStyle(source), {
        gaps: inner.gaps,
      });
    }
    case "list":
      return readList(token as Tokens.List, context);
    case "table":
      return kept(readTable(token as Tokens.Table, context));
    case "html": {
      const text = token.raw.replace(/\n+$/, "");
      return text === "" ? null : kept(rawBlock(text));
    }
    case "wikiMathBlock":
      return kept({ type: "mathBlock", attrs: { raw: token.source } });
    case "wikiContainer": {
      const inner = readInner(token.tokens as PageToken[], context);
      const node: DocNode = {
        type: "wikiContainer",
        attrs: {
          name: token.name,
          attrsRaw: token.attrsRaw,
          fence: token.fence,
          raw: token.source,
        },
        content: inner.content,
      };
      const closing = token.source.slice(token.source.lastIndexOf("\n") + 1);
      return kept(node, { closing }, { gaps: inner.gaps });
    }
    case "wikiColonBlock":
      return kept(rawBlock(token.source));
    default: {
      // Link reference definitions and anything else without a node of its own.
      const text = token.raw.replace(/\n+$/, "");
      return text === "" ? null : kept(rawBlock(text));
    }
  }
}

// Link reference definitions on consecutive lines (a list of footnotes, say) are one piece.
function withDefinitionsJoined(tokens: PageToken[]): PageToken[] {
  const out: PageToken[] = [];
  for (const token of tokens) {
    const last = out.at(-1);
    if (token.type === "def" && last?.type === "def" && last.raw.endsWith("\n"))
      out[out.length - 1] = { ...last, raw: last.raw + token.raw } as PageToken;
    else out.push(token);
  }
  return out;
}

function readBlocks(
  tokens: PageToken[],
  context: BlockContext,
  prefix?: string,
): { nodes: DocNode[]; gaps: string[] } {
  const joined = withDefinitionsJoined(tokens);
  const nodes: DocNode[] = [];
  const made = joined.map((token) => {
    const node = readBlock(token, context, nodes.length === 0 ? prefix : undefined);
    if (node) nodes.push(node);
    return node;
  });
  return { nodes, gaps: gapsAround(joined, made) };
}

// Cuts a run of white space after every second newline, `count` times: the pieces that
// stand around the empty paragraphs the run carries.
function splitRun(run: string, count: number): string[] {
  const pieces: string[] = [];
  let from = 0;
  let at = -1;
  for (let cut = 0; cut < count; cut++) {
    at = run.indexOf("\n", run.indexOf("\n", at + 1) + 1);
    pieces.push(run.slice(from, at + 1));
    from = at + 1;
  }
  pieces.push(run.slice(from));
  return pieces;
}

const countNewlines = (text: string) => {
  let n = 0;
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) n++;
  return n;
};

// A page body read with the source of every block. The top of the page also carries its
// blank lines: a run of them holding k pairs of newlines gives k − 1 empty paragraphs
// between two blocks, k before the first or after the last.
export function readPageMarkdown(markdown: string): ReadPage {
  const sources = new WeakMap<DocNode, BlockSource>();
  const top: BlockContext = { idsKept: true, sources };
  const content: DocNode[] = [];
  const gaps: string[] = [];
  let run = "";
  // Before the first block, a run's pieces stand around k empty paragraphs after an empty
  // piece (the first paragraph opens the page); elsewhere around the paragraphs themselves.
  const emptyParagraphs = (count: number, first: boolean) => {
    const pieces = splitRun(run, count - (first ? 1 : 0));
    if (first && count > 0) pieces.unshift("");
    // One piece more than paragraphs: before each, and one after the last.
    gaps.push(...pieces);
    for (let i = 0; i < count; i++)
      content.push(record(top, emptyParagraph(), { text: "", style: {} }));
  };
  for (const token of withDefinitionsJoined(lexPageMarkdown(markdown)) as (PageToken & Token)[]) {
    const node = readBlock(token, top);
    if (!node) {
      run += token.raw;
      continue;
    }
    const pairs = Math.floor(countNewlines(run) / 2);
    if (content.length === 0) emptyParagraphs(pairs, true);
    else emptyParagraphs(Math.max(pairs - 1, 0), false);
    content.push(node);
    run = closingSpace(token.raw);
  }
  const pairs = Math.floor(countNewlines(run) / 2);
  emptyParagraphs(pairs, content.length === 0);
  if (content.length === 0) {
    content.push(emptyParagraph());
    return { doc: { type: "doc", content }, sources };
  }
  const doc: DocNode = { type: "doc", content };
  sources.set(doc, { text: markdown, style: {}, gaps });
  return { doc, sources };
}

export function parsePageMarkdown(markdown: string): DocNode {
  return readPageMarkdown(markdown).doc;
}
