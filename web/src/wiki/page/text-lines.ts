// Lines that keep their endings, so a rewrite changes nothing else.
export interface TextLine {
  content: string;
  ending: "" | "\n" | "\r\n";
}

export const joinLines = (lines: TextLine[]) => lines.map((l) => l.content + l.ending).join("");

export const BYTE_ORDER_MARK = "\uFEFF";
