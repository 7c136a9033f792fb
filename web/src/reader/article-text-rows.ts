// A long plain text is drawn a few rows at a time: its paragraphs go into rows of about
// ROW_UNITS characters (whole paragraphs, or the pieces of one too long for a row), so the
// view holds only the rows in sight however long the text is.
import { isHighSurrogate } from "@/lib/utf16";
import type { TextParagraphs } from "./text-paragraphs";

const ROW_UNITS = 3000;
// A piece ends at a space within this many units of its length, when it has one.
const BREAK_SLACK = 300;

// A run of whole paragraphs, or a piece of one paragraph too long for a row.
export interface TextRow {
  first: number;
  last: number;
  piece: { from: number; to: number; continues: boolean } | null;
  units: number;
}

function cut(text: string, at: number): number {
  const end = Math.min(text.length, at + ROW_UNITS);
  if (end === text.length) return end;
  const space = text.lastIndexOf(" ", end - 1);
  if (space > end - BREAK_SLACK && space > at) return space + 1;
  return isHighSurrogate(text.charCodeAt(end - 1)) ? end - 1 : end;
}

export function textRows(paragraphs: TextParagraphs): TextRow[] {
  const rows: TextRow[] = [];
  let row: TextRow | null = null;
  for (let para = 0; para < paragraphs.count; para++) {
    const length = paragraphs.length(para);
    if (length > ROW_UNITS) {
      row = null;
      const text = paragraphs.text(para);
      for (let at = 0; at < length;) {
        const end = cut(text, at);
        const piece = { from: at, to: end, continues: end < length };
        rows.push({ first: para, last: para, piece, units: end - at });
        at = end;
      }
      continue;
    }
    if (!row || row.units + length > ROW_UNITS) {
      row = { first: para, last: para, piece: null, units: 0 };
      rows.push(row);
    }
    row.last = para;
    row.units += length;
  }
  return rows;
}

// The row holding a paragraph (its first piece), or -1.
export function rowOfParagraph(rows: TextRow[], para: number): number {
  let lo = 0;
  let hi = rows.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid]!.first <= para) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  if (found < 0 || rows[found]!.last < para) return -1;
  // A paragraph split over rows starts in the first of them.
  while (rows[found - 1]?.last === para) found--;
  return found;
}

// How much of a line a character of the text takes, in ems: CJK characters are a full em,
// others about half of one. Read from the start of the text.
export function emsPerUnit(text: string): number {
  const sample = text.slice(0, 4000);
  if (!sample) return 0.5;
  const wide = sample.match(/[\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]/g)?.length ?? 0;
  return 0.5 + 0.5 * (wide / sample.length);
}

// A row's height before it is drawn and measured, for prose at the given size.
export function estimateRowHeight(
  row: TextRow,
  paragraphs: TextParagraphs,
  width: number,
  fontSize: number,
  ems: number,
): number {
  const line = fontSize * 1.75;
  const gap = fontSize * 1.25;
  const perLine = Math.max(1, Math.floor(width / (fontSize * ems)));
  if (row.piece)
    return (
      Math.max(1, Math.ceil((row.piece.to - row.piece.from) / perLine)) * line +
      (row.piece.continues ? 0 : gap)
    );
  let height = 0;
  for (let para = row.first; para <= row.last; para++)
    height += Math.max(1, Math.ceil(paragraphs.length(para) / perLine)) * line + gap;
  return height;
}
