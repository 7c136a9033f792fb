// A Markdown page as an editing screen holds it: the head (front matter with the blank line
// after it), the body being edited, and the white space that ends the page. Joining writes
// the body with the page's own line endings, so an edited page keeps its style and an
// unedited one comes back byte for byte.
import { markdownHeadAndBody } from "./frontmatter-split";
import { parseTopicDocument } from "./topic-document";

export interface PageTextParts {
  head: string;
  body: string;
  tail: string;
  lineEnding: "\n" | "\r\n";
}

function lineEndingOf(text: string): "\n" | "\r\n" {
  const newline = text.indexOf("\n");
  return newline > 0 && text[newline - 1] === "\r" ? "\r\n" : "\n";
}

export function splitPageText(text: string): PageTextParts {
  const document = parseTopicDocument(text);
  if (document)
    return { head: document.head, body: "", tail: "", lineEnding: lineEndingOf(document.head) };
  const { head, body } = markdownHeadAndBody(text);
  const trimmed = body.trimEnd();
  return { head, body: trimmed, tail: body.slice(trimmed.length), lineEnding: lineEndingOf(text) };
}

export function joinPageText(parts: PageTextParts, body: string): string {
  const text = body.trimEnd();
  return (
    parts.head + (parts.lineEnding === "\r\n" ? text.replace(/\r?\n/g, "\r\n") : text) + parts.tail
  );
}
