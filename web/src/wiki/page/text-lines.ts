// A text as lines that keep their endings, so a rewrite changes nothing else.
export interface TextLine {
  content: string;
  ending: "" | "\n" | "\r\n";
}

export function splitLines(text: string): TextLine[] {
  const lines: TextLine[] = [];
  let pos = 0;
  while (pos < text.length) {
    const newline = text.indexOf("\n", pos);
    if (newline < 0) {
      lines.push({ content: text.slice(pos), ending: "" });
      break;
    }
    const crlf = newline > pos && text[newline - 1] === "\r";
    lines.push({
      content: text.slice(pos, crlf ? newline - 1 : newline),
      ending: crlf ? "\r\n" : "\n",
    });
    pos = newline + 1;
  }
  return lines;
}

export const joinLines = (lines: TextLine[]) => lines.map((l) => l.content + l.ending).join("");

export const BYTE_ORDER_MARK = "\uFEFF";
