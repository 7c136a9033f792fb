// Writing the editor document back to Markdown. Text is written as it is (nothing is
// escaped) and raw pieces give back their source. A block of the editor's document that
// nobody changed gives back the text it was read from, with the white space that stood
// around it; a changed one is written in the forms its source used.
import type { Node as PmNode } from "@tiptap/pm/model";
import type { BlockStyle } from "./block-source";
import type { DocMark, DocNode } from "./document";
import { alignChildren, keptOf, type Kept } from "./kept-sources";
import { needsWordEdges, withDefaultEmphasis, writeInline } from "./markdown-inline";
import { writeBulletList, writeListItem, writeOrderedList } from "./markdown-lists";
import { joinSiblings, type SiblingKind, type Siblings } from "./markdown-siblings";
import { writeTable } from "./markdown-tables";
import { sharedRuns, spliceEdit, type Runs } from "./source-splice";
import { readsAsSource } from "./source-unchanged";

export interface WriteContext {
  // What was read for a node of the editor's document; nothing for any other document.
  kept(node: DocNode): Kept | undefined;
  // Sibling blocks, in the node that holds them.
  blocks(nodes: DocNode[] | undefined, kind: SiblingKind, holder?: DocNode): string;
  // previous: the sibling written before it (two empty paragraphs in a row need a mark);
  // avoid: what the block must not start with, where a list just before would take it in:
  // that list's marker, or " " for indentation.
  block(node: DocNode, previous?: DocNode, avoid?: string): string;
  // A changed block's text: as written, or its source with the edit put in; writeAsRead
  // writes the block it replaced in the same way.
  asEdited(node: DocNode, written: string, writeAsRead: (read: DocNode) => string): string;
}

const textOf = (node: DocNode) => (node.content ?? []).map((n) => n.text ?? "").join("");

const isEmptyParagraph = (node: PmNode | undefined) =>
  node?.type.name === "paragraph" && node.childCount === 0;

// Lines made only of spaces, tabs and ">" lose their trailing blanks.
const cleanLines = (text: string) =>
  text.replace(/^[ \t>]*[ \t]$/gm, (line) => line.replace(/[ \t]+$/, ""));

const isBlank = (text: string) => /^(?:\s|\u00a0|&nbsp;)*$/.test(text);

const styleOf = (node: DocNode, context: WriteContext): BlockStyle =>
  context.kept(node)?.source.style ?? {};

function withBlockId(node: DocNode, text: string, close = ""): string {
  const id = node.attrs?.blockId;
  return typeof id === "string" && id !== "" && text !== ""
    ? `${text} ^${id}${close}`
    : text + close;
}

// A paragraph's or heading's text in its source's delimiters; "_" and "__" only take
// emphasis at word edges, so where they would not read back the usual ones are written.
function styledText(node: DocNode, style: BlockStyle, frame: (inline: string) => string): string {
  const written = cleanLines(frame(writeInline(node.content, style)));
  if (!needsWordEdges(style) || readsAsSource(written, node)) return written;
  const plain = cleanLines(frame(writeInline(node.content, withDefaultEmphasis(style))));
  return readsAsSource(plain, node) ? plain : written;
}

function writeHeading(node: DocNode, style: BlockStyle): string {
  const level = Math.min(Math.max(Number(node.attrs?.level ?? 1), 1), 6);
  const underline = style.underline?.[0] === (level === 1 ? "=" : "-") ? style.underline : null;
  const open = style.open?.replace(/[ \t]+$/, "") === "#".repeat(level) ? style.open : null;
  return styledText(node, style, (inline) => {
    if (underline) {
      const text = inline.replace(/[ \t]+$/gm, "");
      return text === "" ? "" : `${withBlockId(node, text)}\n${underline}`;
    }
    const text = inline.replace(/[ \t]*\n[ \t]*/g, " ");
    if (text === "") return "";
    const close = open ? (style.close ?? "") : "";
    return withBlockId(node, `${open ?? `${"#".repeat(level)} `}${text}`, close);
  });
}

// A container as fence, name and attributes, its blocks, and its closing line; the source
// it was read from when that says the same. Compared without trailing blanks, and without
// the empty lines at its ends or beside a fence line, which never change what a container
// holds.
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
  // Blocks in their place as read bring the blank lines between them and the fences.
  const inner = context.blocks(node.content, "container", node);
  const closing = styleOf(node, context).closing ?? fence;
  const written = `${fence}${String(attrs.name ?? "card")}${String(attrs.attrsRaw ?? "")}\n${inner}\n${closing}`;
  const raw = attrs.raw;
  if (typeof raw !== "string" || raw === "") return written;
  return containerNormalForm(raw) === containerNormalForm(written) || readsAsSource(raw, node)
    ? raw
    : written;
}

function writeBlockquote(node: DocNode, context: WriteContext): string {
  const marker = styleOf(node, context).quote ?? "> ";
  const inner = context.blocks(node.content, "quote", node);
  return cleanLines(
    inner
      .split("\n")
      .map((line) => (line === "" ? ">" : marker + line))
      .join("\n"),
  );
}

// A fence longer than any run of its character that opens a line of the code.
function fenceFor(code: string, char: string, least: number): string {
  let length = least;
  const runs = char === "`" ? /^[ \t]*(`{3,})/gm : /^[ \t]*(~{3,})/gm;
  for (const [, run = ""] of code.matchAll(runs)) length = Math.max(length, run.length + 1);
  return char.repeat(length);
}

function writeCodeBlock(node: DocNode, style: BlockStyle, avoid: string | undefined): string {
  const code = textOf(node);
  const language = (node.attrs?.language as string | null | undefined) ?? null;
  // Indented code holds no language and cannot begin or end with an empty line.
  const indented =
    style.indent &&
    avoid !== " " &&
    !language &&
    code.trim() !== "" &&
    !/^[ \t]*\n|\n[ \t]*$/.test(code);
  if (indented)
    return cleanLines(
      code
        .split("\n")
        .map((line) => (line === "" ? "" : style.indent + line))
        .join("\n"),
    );
  const char = style.fence?.[0] ?? "`";
  const fence = fenceFor(code, char, Math.max(style.fence?.length ?? 3, 3));
  const info =
    style.fence && language === (style.language ?? null) ? style.info! : (language ?? "");
  return cleanLines(`${fence}${info}\n${code}\n${fence}`);
}

function writeModuleLine(node: DocNode): string {
  const title = String(node.attrs?.title || "交互模块");
  return `交互模块：${title.replace(/[\r\n[\]<>]/g, " ")}`;
}

function writeBlock(
  node: DocNode,
  context: WriteContext,
  previous: DocNode | undefined,
  avoid: string | undefined,
): string {
  switch (node.type) {
    case "paragraph": {
      // An empty paragraph writes nothing, so the second of two is kept as "&nbsp;".
      if (!node.content?.length && previous?.type === "paragraph" && !previous.content?.length)
        return "&nbsp;";
      return styledText(node, styleOf(node, context), (inline) => withBlockId(node, inline));
    }
    case "heading":
      return writeHeading(node, styleOf(node, context));
    case "blockquote":
      return writeBlockquote(node, context);
    case "bulletList":
    case "taskList":
      return writeBulletList(node, context, avoid);
    case "orderedList":
      return writeOrderedList(node, context, avoid);
    case "listItem":
    case "taskItem":
      return writeListItem(node, "- ", context);
    case "codeBlock":
      return writeCodeBlock(node, styleOf(node, context), avoid);
    case "horizontalRule":
      return "---";
    case "table":
      return writeTable(node, context);
    case "wikiRawBlock":
      return cleanLines(textOf(node));
    case "wikiContainer":
      return writeContainer(node, context);
    case "mathBlock":
      return String(node.attrs?.raw ?? "");
    case "interactiveModule":
      return writeModuleLine(node);
    default:
      return cleanLines(writeInline(node.content ?? [node]));
  }
}

// The join asks only for places under count.
function jsonSiblings(nodes: DocNode[], context: WriteContext): Siblings {
  return {
    count: nodes.length,
    type: (i) => nodes[i]!.type,
    kept: (i) => context.kept(nodes[i]!),
    write: (i, avoid) => context.block(nodes[i]!, nodes[i - 1], avoid),
  };
}

function makeContext(
  kept: (node: DocNode) => Kept | undefined,
  edited: WriteContext["asEdited"],
): WriteContext {
  const context: WriteContext = {
    kept,
    asEdited: edited,
    blocks: (nodes, kind, holder) =>
      joinSiblings(jsonSiblings(nodes ?? [], context), holder && kept(holder), kind),
    block: (node, previous, avoid) => writeBlock(node, context, previous, avoid),
  };
  return context;
}

const plainContext = makeContext(
  () => undefined,
  (_, written) => written,
);

// A whole document, or a document holding a single block. The text loses its final white
// space: a written page never ends with a newline.
export function serializePageMarkdown(doc: DocNode): string {
  const written =
    doc.type === "doc" ? plainContext.blocks(doc.content, "page") : plainContext.block(doc);
  if (isBlank(written)) return "";
  return written.trimEnd();
}

// The editor's nodes written from their JSON carry what was read for them there.
const notes = new WeakMap<DocNode, Kept>();
const editorContext = makeContext((node) => notes.get(node), asEdited);

// A node's JSON (as the node gives it), each block that holds read blocks noted with what
// was read for it and for each of its children.
function notedJSON(node: PmNode, kept: Kept | undefined): DocNode {
  if (!kept?.source.gaps) {
    const json = node.toJSON() as DocNode;
    if (kept) notes.set(json, kept);
    return json;
  }
  const aligned = alignChildren(node, kept.original);
  const json: DocNode = { type: node.type.name };
  if (Object.keys(node.attrs).length) json.attrs = node.attrs;
  const content: DocNode[] = [];
  node.forEach((child, _, i) => content.push(notedJSON(child, aligned[i])));
  if (content.length) json.content = content;
  if (node.marks.length) json.marks = node.marks.map((mark) => mark.toJSON() as DocMark);
  notes.set(json, kept);
  return json;
}

// A changed block's text, kept with its node for as long as it is written the same way.
interface Written {
  original: PmNode | undefined;
  afterEmpty: boolean;
  avoid: string | undefined;
  text: string;
}

const writtenBlocks = new WeakMap<PmNode, Written>();

// How the writer gives back a block as it was read, and where that shares its source's text.
interface WrittenAsRead {
  text: string;
  runs: Runs | null;
}

const writtenAsRead = new WeakMap<PmNode, WrittenAsRead>();

// Differences from the source of at most this many characters are placed around an edit.
const SPLICED_DIFFERENCES = 256;

// A changed block written from its node, or, where the writer does not give the block it
// replaced back as its source, that source with the edit put in, when that reads as the
// node. A source that leaves a fence open is not kept.
function asEdited(node: DocNode, written: string, writeAsRead: (read: DocNode) => string): string {
  const kept = notes.get(node);
  if (!kept || kept.exact || kept.source.open) return written;
  const source = kept.source.text;
  const text = writeAsRead(notedJSON(kept.original, keptOf(kept.original)));
  if (text === source) return written;
  let before = writtenAsRead.get(kept.original);
  if (before?.text !== text) {
    before = { text, runs: sharedRuns(text, source, SPLICED_DIFFERENCES) };
    writtenAsRead.set(kept.original, before);
  }
  if (!before.runs) return written;
  const spliced = spliceEdit(source, text, written, before.runs);
  return spliced !== null && readsAsSource(spliced, node) ? spliced : written;
}

// A block of the page written from its node; one written under another list marker than
// its own keeps nothing of its source.
function writeTopBlock(node: PmNode, kept: Kept | undefined, avoid: string | undefined): string {
  const json = notedJSON(node, kept);
  const written = editorContext.block(json, undefined, avoid);
  if (avoid !== undefined) return written;
  return editorContext.asEdited(json, written, (read) => editorContext.block(read));
}

// The text of the page held by the editor: the blocks of the document it was read into
// (`read`) as read where nobody changed them, and the others written from their nodes.
export function serializeEditorDocument(doc: PmNode, read?: PmNode): string {
  const holder = read && keptOf(read);
  const original = holder ? read : undefined;
  const aligned = alignChildren(doc, original);
  const nodes: PmNode[] = [];
  doc.forEach((node) => nodes.push(node));
  const siblings: Siblings = {
    count: nodes.length,
    type: (i) => nodes[i]!.type.name,
    kept: (i) => aligned[i],
    write(i, avoid) {
      const node = nodes[i]!;
      // The second of two empty paragraphs depends on the first.
      const afterEmpty = isEmptyParagraph(node) && isEmptyParagraph(nodes[i - 1]);
      const cached = writtenBlocks.get(node);
      if (
        cached &&
        cached.original === aligned[i]?.original &&
        cached.afterEmpty === afterEmpty &&
        cached.avoid === avoid
      )
        return cached.text;
      const text = afterEmpty ? "&nbsp;" : writeTopBlock(node, aligned[i], avoid);
      writtenBlocks.set(node, { original: aligned[i]?.original, afterEmpty, avoid, text });
      return text;
    },
  };
  const written = joinSiblings(siblings, holder, "page");
  return isBlank(written) ? "" : written.trimEnd();
}
