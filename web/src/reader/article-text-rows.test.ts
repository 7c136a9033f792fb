import { describe, expect, it } from "vitest";
import {
  emsPerUnit,
  estimateRowHeight,
  rowOfParagraph,
  textRows,
  type TextRow,
} from "./article-text-rows";
import { TextParagraphs } from "./text-paragraphs";

// Each text as one long line: a paragraph of its own.
const paragraphs = (...texts: string[]) => new TextParagraphs(texts.join("\n"));
// The text of a row that is a piece of one paragraph.
const pieceText = (p: TextParagraphs, row: TextRow) =>
  p.text(row.first).slice(row.piece!.from, row.piece!.to);

describe("rows of a long text", () => {
  it("packs whole paragraphs into rows and numbers every paragraph once", () => {
    const text = paragraphs(...Array.from({ length: 50 }, (_, i) => `${i} `.padEnd(200, "x")));
    const rows = textRows(text);
    expect(rows.length).toBe(Math.ceil(50 / 15));
    expect(rows.map((r) => [r.first, r.last, r.piece])).toEqual([
      [0, 14, null],
      [15, 29, null],
      [30, 44, null],
      [45, 49, null],
    ]);
    expect(rows.every((r) => r.units <= 3000)).toBe(true);
    expect([0, 14, 15, 31, 49].map((para) => rowOfParagraph(rows, para))).toEqual([0, 0, 1, 2, 3]);
    expect(rowOfParagraph(rows, 49)).toBe(rows.length - 1);
    expect(rowOfParagraph(rows, 50)).toBe(-1);
  });

  it("cuts a paragraph too long for a row into pieces of its own, at spaces, never inside a surrogate pair", () => {
    const words = "tide ".repeat(1500).trim(); // 7,499 units
    const emoji = "😀".repeat(2000); // 4,000 units of surrogate pairs
    const short = "a first paragraph of some length";
    const text = paragraphs(short, words, emoji, "and a last paragraph of some length");
    const rows = textRows(text);
    expect([rows[0]?.first, rows[0]?.last, rows[0]?.piece]).toEqual([0, 0, null]);
    const split = rows.filter((r) => r.first === 1);
    expect(split.map((r) => pieceText(text, r)).join("")).toBe(words);
    expect(
      split.slice(0, -1).every((r) => pieceText(text, r).endsWith(" ") && r.piece!.continues),
    ).toBe(true);
    expect(split.at(-1)!.piece!.continues).toBe(false);
    const pairs = rows.filter((r) => r.first === 2).map((r) => pieceText(text, r));
    expect(pairs.join("")).toBe(emoji);
    expect(pairs.every((t) => t.length % 2 === 0)).toBe(true);
    // A split paragraph is found at its first piece.
    expect(rowOfParagraph(rows, 1)).toBe(1);
    expect(rowOfParagraph(rows, 3)).toBe(rows.length - 1);
  });

  it("estimates CJK text as twice as wide per character as Latin", () => {
    expect(emsPerUnit("潮水退去的时候")).toBe(1);
    expect(emsPerUnit("tide pools")).toBe(0.5);
    const text = paragraphs("x".repeat(400), "y".repeat(40));
    const [row] = textRows(text);
    // 400 half-em characters at 20 px in 400 px: 10 lines of 35 px; then one line; and the
    // paragraphs' gaps.
    expect(estimateRowHeight(row!, text, 400, 20, 0.5)).toBe(11 * 35 + 2 * 25);
  });
});
