// Where a Markdown page's front matter is: a first line "---" and the next line "---" or
// "..." (trimmed). The body starts after the closing line and after the one blank line that
// usually separates the two, which counts with the front matter, so a page opened and saved
// unchanged keeps it.
import { BYTE_ORDER_MARK, splitLines, type TextLine } from "./text-lines";

export interface MarkdownSplit {
  bom: string;
  lines: TextLine[];
  // Indexes of the fence lines, or null without front matter; unclosed when the first line
  // opens one that no line closes.
  fences: { open: number; close: number } | null;
  unclosed: boolean;
  // Index of the first body line.
  bodyStart: number;
}

const isBlank = (line: TextLine | undefined) => line !== undefined && line.content.trim() === "";

export function splitMarkdownPage(text: string): MarkdownSplit {
  const bom = text.startsWith(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK : "";
  const lines = splitLines(text.slice(bom.length));
  if (lines.length === 0 || lines[0].content.trim() !== "---")
    return { bom, lines, fences: null, unclosed: false, bodyStart: 0 };
  for (let i = 1; i < lines.length; i++) {
    const fence = lines[i].content.trim();
    if (fence === "---" || fence === "...") {
      const bodyStart = isBlank(lines[i + 1]) ? i + 2 : i + 1;
      return { bom, lines, fences: { open: 0, close: i }, unclosed: false, bodyStart };
    }
  }
  return { bom, lines, fences: null, unclosed: true, bodyStart: 0 };
}

// The page text after its front matter, and everything before it (the mark included).
export function markdownHeadAndBody(text: string): { head: string; body: string } {
  const split = splitMarkdownPage(text);
  const body = split.lines
    .slice(split.bodyStart)
    .map((l) => l.content + l.ending)
    .join("");
  return { head: text.slice(0, text.length - body.length), body };
}
