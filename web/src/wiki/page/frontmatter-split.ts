// Where a Markdown page's front matter is: a first line "---" and the next line "---" or
// "..." (trimmed). The body starts after the closing line and after the one blank line that
// usually separates the two, which counts with the front matter, so a page opened and saved
// unchanged keeps it. Only the front matter is split into lines: pages can be long.
import { BYTE_ORDER_MARK, type TextLine } from "./text-lines";

export interface MarkdownSplit {
  bom: string;
  // The front matter's lines, fences and the blank line after it included; none without
  // front matter.
  lines: TextLine[];
  fences: { open: number; close: number } | null;
  // The first line opens front matter that no line closes.
  unclosed: boolean;
  body: string;
}

// The line starting at pos, with its ending, and where the next one starts.
function lineAt(text: string, pos: number): { line: TextLine; next: number } | null {
  if (pos >= text.length) return null;
  const newline = text.indexOf("\n", pos);
  if (newline < 0) return { line: { content: text.slice(pos), ending: "" }, next: text.length };
  const crlf = newline > pos && text[newline - 1] === "\r";
  return {
    line: { content: text.slice(pos, crlf ? newline - 1 : newline), ending: crlf ? "\r\n" : "\n" },
    next: newline + 1,
  };
}

export function splitMarkdownPage(text: string): MarkdownSplit {
  const bom = text.startsWith(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK : "";
  const page = text.slice(bom.length);
  const none = (unclosed: boolean): MarkdownSplit => ({
    bom,
    lines: [],
    fences: null,
    unclosed,
    body: page,
  });
  let at = lineAt(page, 0);
  if (!at || at.line.content.trim() !== "---") return none(false);
  const lines = [at.line];
  while ((at = lineAt(page, at.next))) {
    lines.push(at.line);
    const fence = at.line.content.trim();
    if (fence !== "---" && fence !== "...") continue;
    const close = lines.length - 1;
    const after = lineAt(page, at.next);
    let bodyStart = at.next;
    if (after && after.line.content.trim() === "") {
      lines.push(after.line);
      bodyStart = after.next;
    }
    return { bom, lines, fences: { open: 0, close }, unclosed: false, body: page.slice(bodyStart) };
  }
  return none(true);
}

// The page text after its front matter, and everything before it (the mark included).
export function markdownHeadAndBody(text: string): { head: string; body: string } {
  const { body } = splitMarkdownPage(text);
  return { head: text.slice(0, text.length - body.length), body };
}
