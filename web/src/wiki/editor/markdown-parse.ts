// Reading a page body into the editor document. Whatever the editor does not model is kept
// as a raw piece holding its source, so writing the document back gives that source again.
import type { Token, Tokens } from "marked";
import { TRAILING_BLOCK_ID } from "./block-id";
import { emptyParagraph, type DocMark, type DocNode } from "./document";
import { linkTail } from "./link-syntax";
import { lexPageMarkdown, type PageToken } from "./markdown-lexer";
import { editorSchema } from "./schema";
import { tableRowCells } from "./table-rows";
import { parseWikiLink } from "./wiki-link-syntax";

// Block ids are kept where the page model finds them: on blocks at the top of the page and
// on blocks reached from there through lists only.
interface BlockContext {
  idsKept: boolean;
}

const NESTED: BlockContext = { idsKept: false };

const countNewlines = (text: string) => {
  let n = 0;
  for (let i = text.indexOf("\n"); i >= 0; i = text.indexOf("\n", i + 1)) n++;
  return n;
};

// The newlines among the white space that ends a block's source.
const trailingNewlines = (raw: string) => countNewlines(/[ \t\n]*$/.exec(raw)![0]);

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
      case "del":
        readInline(
          (token as Tokens.Strong).tokens,
          withMark(marks, { type: { strong: "bold", em: "italic", del: "strike" }[token.type] }),
          out,
        );
        break;
      case "codespan": {
        const fence = /^`+/.exec(token.raw)![0].length;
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
// text when ids are kept here.
function textBlock(
  type: "paragraph" | "heading",
  tokens: PageToken[] | undefined,
  context: BlockContext,
  attrs: Record<string, unknown> = {},
  prefix?: string,
): DocNode {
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
  return node;
}

function readList(list: Tokens.List, context: BlockContext): DocNode {
  const asTasks = !list.ordered && list.items.every((item) => item.task);
  const items = list.items.map((item): DocNode => {
    let tokens = item.tokens as PageToken[];
    let prefix: string | undefined;
    if (item.task) {
      const box = tokens[0]?.type === "checkbox" ? tokens[0] : undefined;
      if (box) tokens = tokens.slice(1);
      if (asTasks) {
        // In a loose list the box opens the first paragraph.
        const first = tokens[0] as Tokens.Paragraph | undefined;
        if (!box && first?.tokens?.[0]?.type === "checkbox")
          tokens = [{ ...first, tokens: first.tokens.slice(1) }, ...tokens.slice(1)];
      } else if (box) prefix = box.raw;
    }
    const content = readBlocks(tokens, context, prefix);
    // An item opens with a paragraph; one that opens with another block gets an empty one.
    if (content[0]?.type !== "paragraph") content.unshift(emptyParagraph());
    return asTasks
      ? { type: "taskItem", attrs: { checked: !!item.checked }, content }
      : { type: "listItem", content };
  });
  if (asTasks) return { type: "taskList", content: items };
  if (!list.ordered) return { type: "bulletList", content: items };
  const start = typeof list.start === "number" ? list.start : 1;
  return start === 1
    ? { type: "orderedList", content: items }
    : { type: "orderedList", attrs: { start }, content: items };
}

function readTable(table: Tokens.Table): DocNode {
  // A row with more cells than the header (a "|" inside a wiki link, say) would lose the
  // extra ones; such a table is kept as it was written.
  const raw = table.raw.replace(/\n+$/, "");
  const columns = table.header.length;
  if (raw.split("\n").some((line) => line.trim() !== "" && tableRowCells(line).length > columns))
    return rawBlock(raw);
  const cell = (type: string, c: Tokens.TableCell): DocNode => {
    const node: DocNode = { type, content: [textBlock("paragraph", c.tokens, NESTED)] };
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

// The nodes of one block token; a prefix (a task box written as text) opens the first
// paragraph.
function readBlock(token: PageToken, context: BlockContext, prefix?: string): DocNode[] {
  switch (token.type) {
    case "space":
      return [];
    case "paragraph":
    case "text":
      return [textBlock("paragraph", (token as Tokens.Paragraph).tokens, context, {}, prefix)];
    case "heading":
      return [textBlock("heading", token.tokens, context, { level: token.depth })];
    case "code": {
      const attrs = { language: token.lang || null };
      // marked adds a newline to fenced code that ends with an empty line; the lines
      // between the fences are the code.
      const fenced = (token as Tokens.Code).codeBlockStyle !== "indented";
      const text = fenced && token.text.endsWith("\n") ? token.text.slice(0, -1) : token.text;
      return text === ""
        ? [{ type: "codeBlock", attrs }]
        : [{ type: "codeBlock", attrs, content: [{ type: "text", text }] }];
    }
    case "hr":
      return [{ type: "horizontalRule" }];
    case "blockquote": {
      const content = readBlocks(token.tokens as PageToken[], NESTED);
      return [{ type: "blockquote", content: content.length ? content : [emptyParagraph()] }];
    }
    case "list":
      return [readList(token as Tokens.List, context)];
    case "table":
      return [readTable(token as Tokens.Table)];
    case "html": {
      const text = token.raw.replace(/\n+$/, "");
      return text === "" ? [] : [rawBlock(text)];
    }
    case "wikiMathBlock":
      return [{ type: "mathBlock", attrs: { raw: token.source } }];
    case "wikiContainer": {
      const content = readBlocks(token.tokens as PageToken[], NESTED);
      return [
        {
          type: "wikiContainer",
          attrs: {
            name: token.name,
            attrsRaw: token.attrsRaw,
            fence: token.fence,
            raw: token.source,
          },
          content: content.length ? content : [emptyParagraph()],
        },
      ];
    }
    case "wikiColonBlock":
      return [rawBlock(token.source)];
    default: {
      // Link reference definitions and anything else without a node of its own.
      const text = token.raw.replace(/\n+$/, "");
      return text === "" ? [] : [rawBlock(text)];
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

function readBlocks(tokens: PageToken[], context: BlockContext, prefix?: string): DocNode[] {
  const out: DocNode[] = [];
  for (const token of withDefinitionsJoined(tokens)) {
    const nodes = readBlock(token, context, out.length === 0 ? prefix : undefined);
    out.push(...nodes);
  }
  return out;
}

// The top of the page also carries its blank lines: a run of them holding k pairs of
// newlines gives k − 1 empty paragraphs between two blocks, k before the first or after the
// last.
export function parsePageMarkdown(markdown: string): DocNode {
  const top: BlockContext = { idsKept: true };
  const content: DocNode[] = [];
  let newlines = 0;
  let seenBlock = false;
  const emptyParagraphs = (count: number) => {
    for (let i = 0; i < count; i++) content.push(emptyParagraph());
  };
  for (const token of withDefinitionsJoined(lexPageMarkdown(markdown)) as (PageToken & Token)[]) {
    const nodes = token.type === "space" ? [] : readBlock(token, top);
    if (nodes.length === 0) {
      newlines += countNewlines(token.raw);
      continue;
    }
    const pairs = Math.floor(newlines / 2);
    emptyParagraphs(seenBlock ? Math.max(pairs - 1, 0) : pairs);
    content.push(...nodes);
    seenBlock = true;
    newlines = trailingNewlines(token.raw);
  }
  emptyParagraphs(Math.floor(newlines / 2));
  if (content.length === 0) content.push(emptyParagraph());
  return { type: "doc", content };
}
