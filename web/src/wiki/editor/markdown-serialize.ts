// Writing the editor document back to Markdown. Text is written as it is (nothing is
// escaped), raw pieces give back their source, and tables and containers nobody changed
// give back the text they were read from.
import type { Node as PmNode } from "@tiptap/pm/model";
import type { DocMark, DocNode } from "./document";
import { linkTail } from "./link-syntax";
import { writeListItem, writeOrderedList } from "./markdown-lists";
import { writeTable } from "./markdown-tables";
import { readsAsSource } from "./source-unchanged";

export interface WriteContext {
  // Sibling blocks, joined by one blank line.
  blocks(nodes: DocNode[] | undefined): string;
  // previous: the sibling written before it (two empty paragraphs in a row need a mark).
  block(node: DocNode, previous?: DocNode): string;
}

const textOf = (node: DocNode) => (node.content ?? []).map((n) => n.text ?? "").join("");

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

// The shortest run of backticks that does not occur in the text.
function codeFence(text: string): string {
  const runs = new Set((text.match(/`+/g) ?? []).map((run) => run.length));
  let n = 1;
  while (runs.has(n)) n++;
  return "`".repeat(n);
}

function markOpen(mark: DocMark, codeText: string): string {
  switch (mark.type) {
    case "bold":
      return "**";
    case "italic":
      return "*";
    case "underline":
      return "++";
    case "strike":
      return "~~";
    case "link":
      return "[";
    case "code": {
      const pad = codeText.startsWith("`") || codeText.endsWith("`") ? " " : "";
      return codeFence(codeText) + pad;
    }
    default:
      return "";
  }
}

function markClose(mark: DocMark, codeText: string): string {
  switch (mark.type) {
    case "link":
      return linkTail(String(mark.attrs?.href ?? ""), mark.attrs?.title as string | null);
    case "code": {
      const pad = codeText.startsWith("`") || codeText.endsWith("`") ? " " : "";
      return pad + codeFence(codeText);
    }
    default:
      return markOpen(mark, codeText);
  }
}

function atomText(node: DocNode): string {
  const attrs = node.attrs ?? {};
  switch (node.type) {
    case "text":
      return node.text ?? "";
    case "hardBreak":
      return "  \n";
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
function writeInline(nodes: DocNode[] | undefined): string {
  const list = nodes ?? [];
  let out = "";
  const active: DocMark[] = [];
  let codeText = "";
  const extent = (mark: DocMark, from: number) => {
    let i = from;
    while (i < list.length && hasMark(list[i].marks ?? [], mark)) i++;
    return i - from;
  };
  const closeFrom = (keep: number) => {
    if (active.length <= keep) return;
    let trailing = "";
    if (active.slice(keep).every(isDelimiterMark)) {
      trailing = trailingBlanks(out);
      out = out.slice(0, out.length - trailing.length);
    }
    while (active.length > keep) out += markClose(active.pop()!, codeText);
    out += trailing;
  };
  list.forEach((node, index) => {
    const marks = node.type === "hardBreak" ? active : (node.marks ?? []);
    if (marks.length === 0 && active.length === 0) {
      out += atomText(node);
      return;
    }
    let keep = 0;
    while (keep < active.length && hasMark(marks, active[keep])) keep++;
    const opening = marks.filter((m) => !active.slice(0, keep).some((a) => sameMark(a, m)));
    // Code is innermost: any mark opened inside it closes it first.
    if (opening.length && active.at(keep - 1)?.type === "code" && keep > 0) keep--;
    closeFrom(keep);
    const toOpen = marks.filter((m) => !hasMark(active, m));
    toOpen.sort((a, b) => {
      if (a.type === "code" || b.type === "code") return a.type === "code" ? 1 : -1;
      return extent(b, index) - extent(a, index);
    });
    let text = atomText(node);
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
          while (end < list.length && hasMark(list[end].marks ?? [], mark)) end++;
          codeText = list.slice(index, end).map(atomText).join("");
        }
        out += markOpen(mark, codeText);
        active.push(mark);
      }
    }
    out += text;
  });
  closeFrom(0);
  return out;
}

function writeTextBlock(node: DocNode, text: string): string {
  const id = node.attrs?.blockId;
  return typeof id === "string" && id !== "" && text !== "" ? `${text} ^${id}` : text;
}

// A container as fence, name and attributes, its blocks, and the fence; the source it was
// read from when that says the same. Compared without trailing blanks, and without the empty
// lines at its ends or beside a fence line, which never change what a container holds.
function containerNormalForm(text: string): string {
  const lines = text.split("\n").map((line) => line.replace(/[ \t]+$/, ""));
  const fence = (line: string | undefined) => line !== undefined && line.startsWith(":::");
  return lines
    .filter((line, i) => line !== "" || !(fence(lines[i - 1]) || fence(lines[i + 1])))
    .join("\n")
    .replace(/^\n+|\n+$/g, "");
}

function writeContainer(node: DocNode, context: WriteContext): string {
  const attrs = node.attrs ?? {};
  const fence = String(attrs.fence ?? ":::");
  const written = `${fence}${String(attrs.name ?? "card")}${String(attrs.attrsRaw ?? "")}\n${context.blocks(node.content)}\n${fence}`;
  const raw = attrs.raw;
  if (typeof raw !== "string" || raw === "") return written;
  return containerNormalForm(raw) === containerNormalForm(written) || readsAsSource(raw, node)
    ? raw
    : written;
}

function writeBlockquote(node: DocNode, context: WriteContext): string {
  return (node.content ?? [])
    .map((child) =>
      context
        .block(child)
        .split("\n")
        .map((line) => (line === "" ? ">" : `> ${line}`))
        .join("\n"),
    )
    .join("\n>\n");
}

function writeCodeBlock(node: DocNode): string {
  const code = textOf(node);
  let length = 3;
  for (const m of code.matchAll(/^[ \t]*(`{3,})/gm)) length = Math.max(length, m[1].length + 1);
  const fence = "`".repeat(length);
  return `${fence}${String(node.attrs?.language ?? "")}\n${code}\n${fence}`;
}

function writeModuleLine(node: DocNode): string {
  const title = String(node.attrs?.title || "交互模块");
  return `交互模块：${title.replace(/[\r\n[\]<>]/g, " ")}`;
}

const context: WriteContext = {
  blocks(nodes) {
    const list = nodes ?? [];
    return list.map((node, i) => context.block(node, list[i - 1])).join("\n\n");
  },

  block(node, previous) {
    switch (node.type) {
      case "paragraph":
        // An empty paragraph writes nothing, so the second of two is kept as "&nbsp;".
        if (!node.content?.length && previous?.type === "paragraph" && !previous.content?.length)
          return "&nbsp;";
        return writeTextBlock(node, writeInline(node.content));
      case "heading": {
        const text = writeInline(node.content).replace(/[ \t]*\n[ \t]*/g, " ");
        if (text === "") return "";
        const level = Math.min(Math.max(Number(node.attrs?.level ?? 1), 1), 6);
        return writeTextBlock(node, `${"#".repeat(level)} ${text}`);
      }
      case "blockquote":
        return writeBlockquote(node, context);
      case "bulletList":
      case "taskList":
        return (node.content ?? []).map((item) => writeListItem(item, "- ", context)).join("\n");
      case "orderedList":
        return writeOrderedList(node, context);
      case "listItem":
      case "taskItem":
        return writeListItem(node, "- ", context);
      case "codeBlock":
        return writeCodeBlock(node);
      case "horizontalRule":
        return "---";
      case "table":
        return writeTable(node, context);
      case "wikiRawBlock":
        return textOf(node);
      case "wikiContainer":
        return writeContainer(node, context);
      case "mathBlock":
        return String(node.attrs?.raw ?? "");
      case "interactiveModule":
        return writeModuleLine(node);
      default:
        return writeInline(node.content ?? [node]);
    }
  },
};

// Lines made only of spaces, tabs and ">" lose their trailing blanks.
const cleanLines = (text: string) =>
  text.replace(/^[ \t>]*[ \t]$/gm, (line) => line.replace(/[ \t]+$/, ""));

const isBlank = (text: string) => /^(?:\s|\u00a0|&nbsp;)*$/.test(text);

// A whole document, or a document holding a single block. The text loses its final white
// space: a written page never ends with a newline.
export function serializePageMarkdown(doc: DocNode): string {
  const written = doc.type === "doc" ? context.blocks(doc.content) : context.block(doc);
  if (isBlank(written)) return "";
  return cleanLines(written).trimEnd();
}

// What one top-level block writes, cleaned line by line: the lines of a block never run into
// another's, so the page is these texts joined as the whole document would be.
interface WrittenBlock {
  text: string;
  blank: boolean;
}

const writtenBlocks = new WeakMap<PmNode, WrittenBlock>();

const isEmptyParagraph = (node: PmNode | null | undefined) =>
  node?.type.name === "paragraph" && node.childCount === 0;

// The same text as serializePageMarkdown of the editor document's JSON, for a document held
// by the editor. A change makes new nodes only for the blocks it touched and keeps the
// others, so the text of each block is kept with its node and only new blocks are written.
export function serializeEditorDocument(doc: PmNode): string {
  const texts: string[] = [];
  let blank = true;
  let previous: PmNode | null = null;
  doc.forEach((node) => {
    // The second of two empty paragraphs depends on the first; it is cheap to write.
    if (isEmptyParagraph(node) && isEmptyParagraph(previous)) texts.push("&nbsp;");
    else {
      let written = writtenBlocks.get(node);
      if (!written) {
        const text = context.block(node.toJSON() as DocNode);
        written = { text: cleanLines(text), blank: isBlank(text) };
        writtenBlocks.set(node, written);
      }
      texts.push(written.text);
      blank &&= written.blank;
    }
    previous = node;
  });
  return blank ? "" : texts.join("\n\n").trimEnd();
}
