// What a block was read from: its source text and the conventions it was written in, so
// that a block nobody changed is written back as it was read, and a changed one in the
// forms its source used.
import type { Tokens } from "marked";

// The conventions a block's source used where the document has no attribute for them.
// Each holds only for the kind of block it was read from.
export interface BlockStyle {
  // Lists: the bullet ("-", "*", "+") or the ordered delimiter ("." or ")"), the width of a
  // zero-padded first number, whether every item repeats the first number, and what stands
  // between two items.
  bullet?: string;
  delimiter?: string;
  numberWidth?: number;
  sameNumber?: boolean;
  itemGap?: string;
  // List items: the blanks before the marker, the marker with the blanks after it, and the
  // letter of a ticked box.
  lead?: string;
  marker?: string;
  checked?: string;
  // Headings: "#"s with the blanks after them and the closing "#"s, or a setext underline.
  open?: string;
  close?: string;
  underline?: string;
  // Code blocks: the fence and its info text as written, or the indentation of indented code.
  fence?: string;
  info?: string;
  language?: string | null;
  indent?: string;
  // Quotes: the marker of their lines ("> " or ">"). Containers: their closing line.
  quote?: string;
  closing?: string;
  // Text: the emphasis, strong, strike-through and code delimiters and the hard-break form.
  em?: string;
  code?: string;
  strong?: string;
  strike?: string;
  hardBreak?: string;
}

export interface BlockSource {
  // The source without the white space and newlines that end it.
  text: string;
  style: BlockStyle;
  // A fence that no line closes: it runs to the end of what holds it.
  open?: boolean;
  // The white space around the blocks inside (list items, or the blocks of an item, quote
  // or container), as read: gaps[i] stands before child i, one more after the last.
  gaps?: string[];
}

// Where a source's closing white space starts: its last newline-led run of blanks.
const CLOSING_SPACE = /\n[ \t\n]*$/;

export function sourceText(raw: string): string {
  return raw.replace(CLOSING_SPACE, "");
}

export const closingSpace = (raw: string) => CLOSING_SPACE.exec(raw)?.[0] ?? "";

const BULLET_MARKER = /^ {0,3}([-*+])([ \t]*)/;
const ORDERED_MARKER = /^ {0,3}([0-9]{1,9})([.)])([ \t]*)/;

// A marker's blanks as the next marker keeps them: a run of one to four spaces (more would
// start indented code, tabs have no width of their own).
const markerBlanks = (blanks: string) =>
  blanks.length >= 1 && blanks.length <= 4 && !blanks.includes("\t") ? blanks : " ";

export function listStyle(list: Tokens.List): BlockStyle {
  const first = list.items[0]?.raw ?? "";
  const gaps = list.items.slice(0, -1).map((item) => closingSpace(item.raw));
  const itemGap = gaps.find((gap) => gap !== "") ?? "\n";
  if (!list.ordered) return { bullet: BULLET_MARKER.exec(first)?.[1] ?? "-", itemGap };
  const numbers = list.items.map((item) => ORDERED_MARKER.exec(item.raw)?.[1] ?? "");
  const m = ORDERED_MARKER.exec(first);
  const number = m?.[1] ?? "";
  return {
    delimiter: m?.[2] ?? ".",
    numberWidth: number.length > 1 && number.startsWith("0") ? number.length : undefined,
    sameNumber: numbers.length > 1 && numbers.every((n) => n === numbers[0]),
    itemGap,
  };
}

export function itemStyle(item: Tokens.ListItem, box: string | undefined): BlockStyle {
  const m = ORDERED_MARKER.exec(item.raw) ?? BULLET_MARKER.exec(item.raw);
  const style: BlockStyle = {};
  if (m) {
    // The marker's groups (number and delimiter, or the bullet) without the blanks after it.
    const core = m.slice(1, -1).join("");
    style.marker = core + markerBlanks(m.at(-1)!);
    const lead = /^ {1,3}/.exec(item.raw)?.[0];
    if (lead) style.lead = lead;
  }
  if (box?.[1] === "X") style.checked = "X";
  return style;
}

const ATX_OPEN = /^ {0,3}(#{1,6}(?:[ \t]+|$))/;
const SETEXT_UNDERLINE = /\n {0,3}(=+|-+)[ \t]*$/;

export function headingStyle(heading: Tokens.Heading, source: string): BlockStyle {
  const underline = SETEXT_UNDERLINE.exec(source);
  if (underline && !ATX_OPEN.test(source)) return { underline: underline[1] };
  const open = ATX_OPEN.exec(source)?.[1];
  if (open === undefined) return {};
  const start = source.indexOf(open) + open.length;
  const rest = source.slice(start).replace(/[ \t]+$/, "");
  // The text as marked read it, then the closing "#"s; anything else keeps the plain form.
  if (!rest.startsWith(heading.text)) return { open };
  return { open, close: rest.slice(heading.text.length) };
}

const FENCE_LINE = /^ {0,3}(`{3,}|~{3,})(.*)$/;

export function codeStyle(code: Tokens.Code, source: string): { style: BlockStyle; open: boolean } {
  if (code.codeBlockStyle === "indented")
    return { style: { indent: source.startsWith("\t") ? "\t" : "    " }, open: false };
  const firstEnd = source.indexOf("\n");
  const fence = FENCE_LINE.exec(firstEnd < 0 ? source : source.slice(0, firstEnd));
  if (!fence) return { style: {}, open: false };
  const [, mark = "", info = ""] = fence;
  const last = firstEnd < 0 ? "" : source.slice(source.lastIndexOf("\n") + 1).trim();
  const closed =
    firstEnd >= 0 && last.startsWith(mark) && /^(.)\1*$/.test(last) && last[0] === mark[0];
  return {
    style: { fence: mark, info, language: code.lang || null },
    open: !closed,
  };
}

export const quoteStyle = (source: string): BlockStyle => ({
  quote: /^ {0,3}> /.test(source) ? "> " : ">",
});
