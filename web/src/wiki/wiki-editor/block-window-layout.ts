// The arithmetic of a long page's shown window, apart from the editor: which top-level
// blocks a band of the scroll area covers, unions of block ranges, the style that hides the
// rest and the heights the hidden stretches are drawn with.
import type { Node as PmNode } from "@tiptap/pm/model";

// Top-level block indices, `from` included, `to` excluded.
export interface BlockRange {
  from: number;
  to: number;
}

// The sorted union of ranges, clipped to [0, count), touching ranges joined.
export function unionRanges(ranges: readonly BlockRange[], count: number): BlockRange[] {
  const sorted = ranges
    .map((r) => ({ from: Math.max(0, r.from), to: Math.min(count, r.to) }))
    .filter((r) => r.from < r.to)
    .sort((a, b) => a.from - b.from);
  const out: BlockRange[] = [];
  for (const r of sorted) {
    const last = out.at(-1);
    if (last && r.from <= last.to) last.to = Math.max(last.to, r.to);
    else out.push({ ...r });
  }
  return out;
}

export const sameRanges = (a: readonly BlockRange[], b: readonly BlockRange[]) =>
  a.length === b.length && a.every((r, i) => r.from === b[i]!.from && r.to === b[i]!.to);

export const shownCount = (ranges: readonly BlockRange[]) =>
  ranges.reduce((n, r) => n + r.to - r.from, 0);

// Whether every block of `range` lies in one of `ranges`.
export function covers(ranges: readonly BlockRange[], range: BlockRange): boolean {
  if (range.from >= range.to) return true;
  return ranges.some((r) => r.from <= range.from && range.to <= r.to);
}

export const rangeIndex = (ranges: readonly BlockRange[], index: number) =>
  ranges.findIndex((r) => r.from <= index && index < r.to);

// The blocks that a band [top, bottom) of the content, measured from the first block's
// top, meets; at least one block, so a band past the end still meets the last.
export function blocksInBand(heights: readonly number[], top: number, bottom: number): BlockRange {
  let from = -1;
  let to = heights.length;
  let offset = 0;
  for (let i = 0; i < heights.length; i++) {
    const end = offset + heights[i]!;
    if (from < 0 && end > top) from = i;
    if (offset >= bottom) {
      to = i;
      break;
    }
    offset = end;
  }
  if (from < 0) from = Math.max(0, heights.length - 1);
  return { from, to: Math.max(to, from + 1) };
}

// What the screen shows of a page, in order: a drawn block, or a spacer standing for a
// stretch of undrawn blocks, each with the screen position of its top.
export interface ShownPiece {
  top: number;
  from: number;
  to: number;
}

// The block at screen height y: a drawn block where one is, else the undrawn block that
// the spacer there stands for, its share of the spacer in proportion to the heights.
// Here and below, heights holds one entry for every block a piece or range stands for.
export function blockAt(
  pieces: readonly ShownPiece[],
  bottom: number,
  heights: readonly number[],
  y: number,
): number {
  const [first] = pieces;
  if (!first) return 0;
  if (y < first.top) return first.from;
  for (let k = 0; k < pieces.length; k++) {
    const piece = pieces[k]!;
    const end = k + 1 < pieces.length ? pieces[k + 1]!.top : bottom;
    if (y >= end && k + 1 < pieces.length) continue;
    if (piece.to - piece.from <= 1 || end <= piece.top) return piece.from;
    let total = 0;
    for (let i = piece.from; i < piece.to; i++) total += heights[i]!;
    let offset = ((Math.min(y, end) - piece.top) / (end - piece.top)) * total;
    for (let i = piece.from; i < piece.to; i++) {
      offset -= heights[i]!;
      if (offset < 0) return i;
    }
    return piece.to - 1;
  }
  return pieces[pieces.length - 1]!.to - 1;
}

// Where block `index` starts on the screen: its own top when drawn, else its share of the
// spacer standing for it; null when no piece holds it.
export function blockTop(
  pieces: readonly ShownPiece[],
  bottom: number,
  heights: readonly number[],
  index: number,
): number | null {
  const k = pieces.findIndex((p) => p.from <= index && index < p.to);
  if (k < 0) return null;
  const piece = pieces[k]!;
  if (piece.to - piece.from <= 1) return piece.top;
  const end = k + 1 < pieces.length ? pieces[k + 1]!.top : bottom;
  let total = 0;
  let before = 0;
  for (let i = piece.from; i < piece.to; i++) {
    if (i < index) before += heights[i]!;
    total += heights[i]!;
  }
  return total > 0 ? piece.top + ((end - piece.top) * before) / total : piece.top;
}

// The height of each hidden stretch that ends where a shown range begins: what the spacer
// before that range is drawn with.
export function spacerHeights(ranges: readonly BlockRange[], heights: readonly number[]): number[] {
  let previous = 0;
  return ranges.map((r) => {
    let sum = 0;
    for (let i = previous; i < r.from; i++) sum += heights[i]!;
    previous = r.to;
    return sum;
  });
}

// The rule that hides every top-level block outside the ranges. Children are counted
// without the editor's widgets (the spacers among them), which are not blocks.
export function hiddenBlocksRule(scope: string, ranges: readonly BlockRange[], count: number) {
  if (ranges.length === 1 && ranges[0]?.from === 0 && ranges[0].to >= count) return "";
  const nth = (n: string) => `:nth-child(${n} of :not(.ProseMirror-widget))`;
  const shown = ranges.map((r) => `${nth(`n+${r.from + 1}`)}${nth(`-n+${r.to}`)}`);
  const kept = shown.length > 0 ? `:not(${shown.join(", ")})` : "";
  return `[data-block-window="${scope}"] > :not(.ProseMirror-widget)${kept} { display: none !important; }`;
}

export interface TextMetrics {
  // How many full-width characters a line of the column holds.
  charsPerLine: number;
  lineHeight: number;
}

// Full-width scripts take about twice the room of Latin letters and digits.
const WIDE = /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60]/g;

// The lines a text takes once wrapped, each line break starting a new one (code blocks).
function textLines(text: string, metrics: TextMetrics): number {
  let lines = 0;
  for (const line of text.split("\n")) {
    const wide = line.match(WIDE)?.length ?? 0;
    const width = wide + (line.length - wide) * 0.55;
    lines += Math.max(1, Math.ceil(width / metrics.charsPerLine));
  }
  return lines;
}

// A block's height before it has ever been drawn, from its text: each text block takes its
// wrapped lines plus the space between paragraphs; drawn blocks correct these by scale.
export function estimatedHeight(node: PmNode, metrics: TextMetrics): number {
  const gap = metrics.lineHeight * 0.5;
  if (node.isTextblock) return textLines(node.textContent, metrics) * metrics.lineHeight + gap;
  if (node.isAtom || node.isLeaf) return metrics.lineHeight * 3 + gap;
  let sum = 0;
  node.descendants((child) => {
    if (child.isTextblock) {
      sum += textLines(child.textContent, metrics) * metrics.lineHeight + gap / 2;
      return false;
    }
    if (child.isAtom && child.isBlock) sum += metrics.lineHeight * 3;
    return !child.isAtom;
  });
  return Math.max(sum, metrics.lineHeight) + gap;
}
