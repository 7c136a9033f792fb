// The one Markdown lexer of the knowledge base: marked (CommonMark with GitHub tables,
// strike-through and task lists) with the page syntax added: display and inline formulas,
// ":::" containers and other colon-fenced blocks, wiki links, and the escapes and
// character references that are kept as raw pieces. The converter and the page model both
// tokenise through it, so they always agree on what a list or a paragraph is.
import { Marked, type Token, type TokenizerExtension, type Tokens } from "marked";
import { isContainerKind } from "./container-attrs";
import { LinearTokenizer } from "./linear-tokenizer";

export interface MathBlockToken {
  type: "wikiMathBlock";
  raw: string;
  source: string; // from the first "$$" to the end of the second
}

export interface ContainerToken {
  type: "wikiContainer";
  raw: string;
  source: string; // first to last line
  fence: string;
  name: string;
  attrsRaw: string;
  tokens: Token[];
}

export interface ColonBlockToken {
  type: "wikiColonBlock";
  raw: string;
  source: string;
}

export interface InlinePieceToken {
  type: "wikiLink" | "wikiMathInline" | "wikiRawInline";
  raw: string;
}

// A run of two or more "$" is text: no formula starts inside it.
export interface DollarRunToken {
  type: "text";
  raw: string;
  text: string;
}

export type PageToken =
  Token | MathBlockToken | ContainerToken | ColonBlockToken | InlinePieceToken;

const dollarRun = (src: string, from: number) => {
  let i = from;
  while (src[i] === "$") i++;
  return i - from;
};

// A line on which a custom block may start; a paragraph ends in front of it.
const CUSTOM_BLOCK_LINE = /\n(?:(\$\$|:::)|[ \t]*(?:\n|$))/g;

// Where the next custom block may start in src, looking no further than the next blank
// line: a paragraph ends there anyway, and the bound keeps the search linear.
function customBlockStart(src: string): number | undefined {
  CUSTOM_BLOCK_LINE.lastIndex = 0;
  const m = CUSTOM_BLOCK_LINE.exec(src);
  return m?.[1] ? m.index + 1 : undefined;
}

// Spaces or tabs up to the end of the line, and its newline.
function lineRest(src: string, from: number): number | null {
  let i = from;
  while (src[i] === " " || src[i] === "\t") i++;
  if (i === src.length) return i;
  return src[i] === "\n" ? i + 1 : null;
}

function mathBlock(src: string): MathBlockToken | undefined {
  if (!src.startsWith("$$")) return;
  const close = src.indexOf("$$", 2);
  if (close < 0) return;
  const end = lineRest(src, close + 2);
  if (end === null) return;
  return { type: "wikiMathBlock", raw: src.slice(0, end), source: src.slice(0, close + 2) };
}

const COLON_OPEN = /^:{3,}[^ ]/;
const COLON_CLOSE = /^:{3,}[ \t]*$/;
const CONTAINER_FIRST_LINE = /^(:{3,})([A-Za-z][A-Za-z0-9_-]*)(\{[^}]*\})?[ \t]*$/;

// The end of the balanced colon-fenced block that starts src (the end of its closing line),
// or null. Any closing line closes the innermost level: fence lengths are not matched.
function colonBlockEnd(src: string): number | null {
  let level = 0;
  let pos = 0;
  while (pos <= src.length) {
    const newline = src.indexOf("\n", pos);
    const end = newline < 0 ? src.length : newline;
    const line = src.slice(pos, end);
    if (pos === 0) {
      if (COLON_CLOSE.test(line) || !COLON_OPEN.test(line)) return null;
      level = 1;
    } else if (COLON_CLOSE.test(line)) {
      if (--level === 0) return end;
    } else if (COLON_OPEN.test(line)) {
      level++;
    }
    if (newline < 0) return null;
    pos = newline + 1;
  }
  return null;
}

function colonBlock(
  this: { lexer: { blockTokens(src: string, tokens?: Token[]): Token[]; state: { top: boolean } } },
  src: string,
): ContainerToken | ColonBlockToken | undefined {
  if (!src.startsWith(":::")) return;
  const end = colonBlockEnd(src);
  if (end === null) return;
  const source = src.slice(0, end);
  const raw = src.slice(0, lineRest(src, end) ?? end);
  const firstEnd = source.indexOf("\n");
  const first = CONTAINER_FIRST_LINE.exec(source.slice(0, firstEnd));
  const [, fence = "", name = "", attrsRaw = ""] = first ?? [];
  if (!first || !isContainerKind(name)) return { type: "wikiColonBlock", raw, source };
  const lastStart = source.lastIndexOf("\n") + 1;
  const inner = lastStart > firstEnd + 1 ? source.slice(firstEnd + 1, lastStart - 1) : "";
  // The blocks inside are read as at the top of a page, also inside a list item.
  const lexer = this.lexer;
  const top = lexer.state.top;
  lexer.state.top = true;
  const tokens = lexer.blockTokens(inner, []);
  lexer.state.top = top;
  return {
    type: "wikiContainer",
    raw,
    source,
    fence,
    name,
    attrsRaw,
    tokens,
  };
}

const WIKI_LINK = /^\[\[[^[\]\n]+\]\]/;
const ESCAPE = /^\\[!-/:-@[-`{-~]/;
const CHARACTER_REFERENCE = /^&(?:#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);/;
const INLINE_TRIGGER = /\[\[|[$\\&]/;
const isSpace = (c: string) => /\s/.test(c);

// The length of an inline formula starting src: "$", one or more characters (a backslash
// with the character after it, or anything but "$", newline and backslash), "$"; neither
// the first nor the last character inside is white space.
export function inlineMathLength(src: string, from = 0): number {
  if (src[from] !== "$" || src[from + 1] === "$") return 0;
  let i = from + 1;
  while (i < src.length) {
    const c = src[i];
    if (c === "\\") i += 2;
    else if (c === "$") break;
    else if (c === "\n") return 0;
    else i++;
  }
  if (i >= src.length || i === from + 1) return 0;
  if (isSpace(src.charAt(from + 1)) || isSpace(src.charAt(i - 1))) return 0;
  return i + 1 - from;
}

function inlinePiece(src: string): InlinePieceToken | DollarRunToken | undefined {
  let m: RegExpExecArray | null;
  switch (src[0]) {
    case "[":
      if ((m = WIKI_LINK.exec(src))) return { type: "wikiLink", raw: m[0] };
      return;
    case "$": {
      const run = dollarRun(src, 0);
      if (run > 1) return { type: "text", raw: src.slice(0, run), text: src.slice(0, run) };
      const length = inlineMathLength(src);
      return length ? { type: "wikiMathInline", raw: src.slice(0, length) } : undefined;
    }
    case "\\":
      if ((m = ESCAPE.exec(src))) return { type: "wikiRawInline", raw: m[0] };
      return;
    case "&":
      if ((m = CHARACTER_REFERENCE.exec(src))) return { type: "wikiRawInline", raw: m[0] };
      return;
  }
}

// Emphasis must not pair a delimiter inside a wiki link or formula with one outside it, so
// both are masked (same length, ends kept) in the text that the emphasis rules scan.
function maskPieces(src: string): string {
  if (!src.includes("[[") && !src.includes("$")) return src;
  let out = "";
  let last = 0;
  for (let i = 0; i < src.length; i++) {
    let length = 0;
    if (src[i] === "[" && src[i + 1] === "[")
      length = WIKI_LINK.exec(src.slice(i))?.[0].length ?? 0;
    else if (src[i] === "$" && src[i + 1] === "$") i += dollarRun(src, i) - 1;
    else if (src[i] === "$") length = inlineMathLength(src, i);
    if (length > 2) {
      out += src.slice(last, i + 1) + "a".repeat(length - 2);
      last = i + length - 1;
      i = last;
    }
  }
  return out + src.slice(last);
}

const blockExtension: TokenizerExtension = {
  name: "wikiBlock",
  level: "block",
  start: customBlockStart,
  tokenizer(src) {
    return (mathBlock(src) ?? colonBlock.call(this, src)) as Tokens.Generic | undefined;
  },
};

const inlineExtension: TokenizerExtension = {
  name: "wikiInline",
  level: "inline",
  start(src) {
    const i = src.search(INLINE_TRIGGER);
    return i < 0 ? undefined : i;
  },
  tokenizer(src) {
    return inlinePiece(src) as Tokens.Generic | undefined;
  },
};

const marked = new Marked({ gfm: true, breaks: false, pedantic: false })
  .use({
    extensions: [blockExtension, inlineExtension],
    hooks: { emStrongMask: maskPieces },
  })
  .setOptions({ tokenizer: new LinearTokenizer() });

// Line breaks come out as "\n" whatever the text used.
export function lexPageMarkdown(text: string): PageToken[] {
  return marked.lexer(text) as PageToken[];
}
