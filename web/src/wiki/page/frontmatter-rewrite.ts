// The two targeted rewrites of a page's front matter: its status line and its book list.
// Every other byte of the page stays as it was, line endings included.
import { splitMarkdownPage } from "./frontmatter-split";
import { joinLines, type TextLine } from "./text-lines";
import { parseTopicDocument, serializeTopicDocument } from "./topic-document";

const TOP_LEVEL_KEY = /^([A-Za-z_][A-Za-z0-9_-]*)[ \t]*:/;
const LIST_ITEM = /^[ \t]*-(?:[ \t].*)?$/;

// In a topic document the rewrite applies to its head.
function rewriteHead(text: string, rewrite: (markdown: string) => string): string | null {
  const document = parseTopicDocument(text);
  if (!document) return null;
  return serializeTopicDocument({ ...document, head: rewrite(document.head) });
}

export function setFrontmatterStatus(text: string, status: string): string {
  const inDocument = rewriteHead(text, (head) => setFrontmatterStatus(head, status));
  if (inDocument !== null) return inDocument;
  const { bom, lines, fences, body } = splitMarkdownPage(text);
  const line = `status: ${status}`;
  if (!fences) return `${bom}---\n${line}\n---\n\n${body}`;
  // Front matter has at least its two fence lines.
  const ending = lines[0]!.ending || "\n";
  const at = lines.findIndex(
    (l, i) =>
      i > fences.open && i < fences.close && TOP_LEVEL_KEY.exec(l.content)?.[1] === "status",
  );
  if (at >= 0) lines[at] = { content: line, ending: lines[at]!.ending || ending };
  else lines.splice(fences.open + 1, 0, { content: line, ending });
  return bom + joinLines(lines) + body;
}

const isTopLevelLine = (line: TextLine) =>
  line.content.trim() !== "" && !/^[ \t]/.test(line.content) && !LIST_ITEM.test(line.content);

export function setFrontmatterBookIds(text: string, ids: string[]): string {
  const inDocument = rewriteHead(text, (head) => setFrontmatterBookIds(head, ids));
  if (inDocument !== null) return inDocument;
  const kept = [...new Set(ids.map((id) => id.trim()).filter((id) => id !== ""))];
  const replacement = kept.length
    ? ["book_ids:", ...kept.map((id) => `  - ${id}`)]
    : ["book_ids: []"];
  const { bom, lines, fences, body } = splitMarkdownPage(text);
  if (!fences) {
    const newline = body.indexOf("\n");
    const ending = newline > 0 && body[newline - 1] === "\r" ? "\r\n" : "\n";
    return bom + ["---", ...replacement, "---", "", body].join(ending);
  }
  const ending = lines[0]!.ending || "\n";

  const block = lines.slice(fences.open + 1, fences.close);
  const out: TextLine[] = [];
  let insertAt = -1;
  for (let i = 0; i < block.length; i++) {
    const line = block[i]!;
    if (TOP_LEVEL_KEY.exec(line.content)?.[1] !== "book_ids") {
      out.push(line);
      continue;
    }
    if (insertAt < 0) insertAt = out.length;
    // Its continuation: up to the next top-level line that is not a list item; blank lines
    // in front of such a line (or of the closing fence) stay.
    let end = i + 1;
    while (end < block.length && !isTopLevelLine(block[end]!)) end++;
    while (end > i + 1 && block[end - 1]!.content.trim() === "") end--;
    i = end - 1;
  }
  const inserted = replacement.map((content) => ({ content, ending }) as TextLine);
  out.splice(insertAt < 0 ? 0 : insertAt, 0, ...inserted);
  return (
    bom +
    joinLines([...lines.slice(0, fences.open + 1), ...out, ...lines.slice(fences.close)]) +
    body
  );
}
