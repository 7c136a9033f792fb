// Writing the inline content of a paragraph or heading: text as it is (nothing is escaped),
// atoms as their source, marks as delimiters in the forms the block was read with.
import type { BlockStyle } from "./block-source";
import type { DocMark, DocNode } from "./document";
import { linkTail } from "./link-syntax";

export type InlineStyle = Pick<BlockStyle, "em" | "strong" | "strike" | "code" | "hardBreak">;

function sameMark(a: DocMark, b: DocMark): boolean {
  if (a === b) return true;
  if (a.type !== b.type) return false;
  return (!a.attrs && !b.attrs) || JSON.stringify(a.attrs ?? {}) === JSON.stringify(b.attrs ?? {});
}

// The blanks and tabs that end a text.
function trailingBlanks(text: string): string {
  let i = text.length;
  while (i > 0 && (text[i - 1] === " " || text[i - 1] === "\t")) i--;
  return text.slice(i);
}

const hasMark = (marks: DocMark[], mark: DocMark) => marks.some((m) => sameMark(m, mark));

// Emphasis-like marks, whose delimiters only work next to text that is not white space.
const isDelimiterMark = (mark: DocMark) =>
  mark.type === "bold" ||
  mark.type === "italic" ||
  mark.type === "strike" ||
  mark.type === "underline";

// The shortest run of backticks, at least as long as the block's own, that does not occur
// in the text.
function codeFence(text: string, style: InlineStyle): string {
  const runs = new Set((text.match(/`+/g) ?? []).map((run) => run.length));
  let n = style.code?.length ?? 1;
  while (runs.has(n)) n++;
  return "`".repeat(n);
}

// Code that starts or ends with a backtick is set off from its fence by a space.
const codePad = (codeText: string) =>
  codeText.startsWith("`") || codeText.endsWith("`") ? " " : "";

function markOpen(mark: DocMark, codeText: string, style: InlineStyle): string {
  switch (mark.type) {
    case "bold":
      return style.strong ?? "**";
    case "italic":
      return style.em ?? "*";
    case "underline":
      return "++";
    case "strike":
      return style.strike ?? "~~";
    case "link":
      return "[";
    case "code":
      return codeFence(codeText, style) + codePad(codeText);
    default:
      return "";
  }
}

function markClose(mark: DocMark, codeText: string, style: InlineStyle): string {
  switch (mark.type) {
    case "link":
      return linkTail(String(mark.attrs?.href ?? ""), mark.attrs?.title as string | null);
    case "code":
      return codePad(codeText) + codeFence(codeText, style);
    default:
      return markOpen(mark, codeText, style);
  }
}

function atomText(node: DocNode, style: InlineStyle): string {
  const attrs = node.attrs ?? {};
  switch (node.type) {
    case "text":
      return node.text ?? "";
    case "hardBreak":
      return style.hardBreak ?? "  \n";
    case "image":
      return `![${String(attrs.alt ?? "")}${linkTail(String(attrs.src ?? ""), attrs.title as string | null)}`;
    case "wikiLink":
    case "mathInline":
    case "wikiRawInline":
      return String(attrs.raw ?? "");
    default:
      return "";
  }
}

// Inline nodes with their marks. A mark that lasts longer is opened first, code always
// innermost; white space at the edge of a marked text is moved outside the delimiters,
// where Markdown can read them.
export function writeInline(nodes: DocNode[] | undefined, style: InlineStyle = {}): string {
  const list = nodes ?? [];
  let out = "";
  const active: DocMark[] = [];
  let codeText = "";
  const extent = (mark: DocMark, from: number) => {
    let i = from;
    while (i < list.length && hasMark(list[i]!.marks ?? [], mark)) i++;
    return i - from;
  };
  const closeFrom = (keep: number) => {
    if (active.length <= keep) return;
    let trailing = "";
    if (active.slice(keep).every(isDelimiterMark)) {
      trailing = trailingBlanks(out);
      out = out.slice(0, out.length - trailing.length);
    }
    while (active.length > keep) out += markClose(active.pop()!, codeText, style);
    out += trailing;
  };
  list.forEach((node, index) => {
    const marks = node.type === "hardBreak" ? active : (node.marks ?? []);
    if (marks.length === 0 && active.length === 0) {
      out += atomText(node, style);
      return;
    }
    let keep = 0;
    while (keep < active.length && hasMark(marks, active[keep]!)) keep++;
    const opening = marks.filter((m) => !active.slice(0, keep).some((a) => sameMark(a, m)));
    // Code is innermost: any mark opened inside it closes it first.
    if (opening.length && active.at(keep - 1)?.type === "code" && keep > 0) keep--;
    closeFrom(keep);
    const toOpen = marks.filter((m) => !hasMark(active, m));
    toOpen.sort((a, b) => {
      if (a.type === "code" || b.type === "code") return a.type === "code" ? 1 : -1;
      return extent(b, index) - extent(a, index);
    });
    let text = atomText(node, style);
    if (toOpen.length) {
      if (node.type === "text" && toOpen.every(isDelimiterMark)) {
        const leading = /^[ \t]*/.exec(text)![0];
        out += leading;
        text = text.slice(leading.length);
        // Emphasis around nothing but blanks would be read as text.
        if (text === "") return;
      }
      for (const mark of toOpen) {
        if (mark.type === "code") {
          let end = index;
          while (end < list.length && hasMark(list[end]!.marks ?? [], mark)) end++;
          codeText = list
            .slice(index, end)
            .map((n) => atomText(n, style))
            .join("");
        }
        out += markOpen(mark, codeText, style);
        active.push(mark);
      }
    }
    out += text;
  });
  closeFrom(0);
  return out;
}

// The delimiters that emphasis only takes at word edges, where the default ones always work.
export const needsWordEdges = (style: InlineStyle) => style.em === "_" || style.strong === "__";

export const withDefaultEmphasis = (style: InlineStyle): InlineStyle => ({
  ...style,
  em: undefined,
  strong: undefined,
});
