// Copied text that knows where it came from: copying paragraphs of a page gives them block
// ids and puts a record of them on the clipboard beside the HTML; pasting that into another
// page appends a citation of each source block. Records from the clipboard are outside
// input: anything but a well-formed record naming a page of the knowledge base is ignored.
import { formatContainerAttrs, parseContainerAttrs } from "../page-markdown/container-attrs";
import type { DocNode } from "../page-markdown/document";
import { isBlockId } from "../page-markdown/block-id";
import { isValidWikiRel } from "../wiki-folder";

export const READING_REF_TYPE = "application/x-reading-ref";
export const READING_REF_ATTRIBUTE = "data-reading-ref";

export interface ReadingRefBlock {
  blockId: string;
  text: string;
}

export interface ReadingRef {
  v: 1;
  rel: string;
  title: string;
  blocks: ReadingRefBlock[];
}

// The page's name as its links spell it: the file name without ".md".
export function titleOfRel(rel: string): string {
  return (rel.split("/").at(-1) ?? rel).replace(/\.md$/i, "");
}

export function readingRefOf(rel: string, blocks: ReadingRefBlock[]): ReadingRef {
  return { v: 1, rel, title: titleOfRel(rel), blocks };
}

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

// Characters that would end or split the link a citation is written as.
const LINK_BREAKING = /[[\]|#^\n\r]/;

export function validReadingRef(value: unknown): ReadingRef | null {
  if (!isObject(value) || value.v !== 1) return null;
  const { rel, title, blocks } = value;
  if (typeof rel !== "string" || typeof title !== "string" || !Array.isArray(blocks)) return null;
  if (
    !blocks.every((b) => isObject(b) && typeof b.blockId === "string" && typeof b.text === "string")
  )
    return null;
  // Beyond the shape: the source must be a page inside the knowledge base, named as its
  // links name it, and every id must be a block id, so that a citation made from the record
  // is a link to a block of that page and nothing else.
  if (!isValidWikiRel(rel) || title !== titleOfRel(rel) || LINK_BREAKING.test(title)) return null;
  if (!blocks.every((b) => isBlockId(b.blockId))) return null;
  return {
    v: 1,
    rel,
    title,
    blocks: (blocks as ReadingRefBlock[]).map((b) => ({ blockId: b.blockId, text: b.text })),
  };
}

function parseRecord(json: string): ReadingRef | null {
  try {
    return validReadingRef(JSON.parse(json));
  } catch {
    return null;
  }
}

export interface ClipboardReader {
  getData(type: string): string;
}

export function readProvenance(data: ClipboardReader): ReadingRef | null {
  const own = data.getData(READING_REF_TYPE);
  const record = own ? parseRecord(own) : null;
  if (record) return record;
  const html = data.getData("text/html");
  if (!html.includes(READING_REF_ATTRIBUTE)) return null;
  const carrier = new DOMParser()
    .parseFromString(html, "text/html")
    .querySelector(`[${READING_REF_ATTRIBUTE}]`);
  const attribute = carrier?.getAttribute(READING_REF_ATTRIBUTE);
  return attribute ? parseRecord(attribute) : null;
}

export function citationLink(title: string, blockId: string): DocNode {
  return {
    type: "wikiLink",
    attrs: { raw: `[[${title}#^${blockId}]]`, target: title, alias: null, bookId: null, blockId },
  };
}

const LIST_NODES = new Set(["bulletList", "orderedList", "taskList", "listItem", "taskItem"]);
const isTextBlock = (node: DocNode) => node.type === "paragraph" || node.type === "heading";

// The pasted blocks with citations of the record's blocks: one per leaf when the numbers
// agree, else one of the first block on the last paragraph or heading.
export function attachCitations(blocks: DocNode[], ref: ReadingRef): DocNode[] {
  const leaves: DocNode[] = [];
  const collect = (node: DocNode) => {
    if (LIST_NODES.has(node.type)) (node.content ?? []).forEach(collect);
    else leaves.push(node);
  };
  blocks.forEach(collect);
  const cite = new Map<DocNode, ReadingRefBlock>();
  const [first] = ref.blocks;
  if (leaves.length === ref.blocks.length) {
    leaves.forEach((leaf, i) => isTextBlock(leaf) && cite.set(leaf, ref.blocks[i]!));
  } else if (first) {
    const last = leaves.findLast(isTextBlock);
    if (last) cite.set(last, first);
  }
  const rebuild = (node: DocNode): DocNode => {
    const block = cite.get(node);
    if (block)
      return {
        ...node,
        content: [...(node.content ?? []), citationLink(ref.title, block.blockId)],
      };
    if (LIST_NODES.has(node.type)) return { ...node, content: (node.content ?? []).map(rebuild) };
    return node;
  };
  return blocks.map(rebuild);
}

// The source page and block an excerpt container names, when it names both.
export function excerptSource(
  attrsRaw: string | null | undefined,
): { rel: string; blockId: string } | null {
  const attrs = parseContainerAttrs(attrsRaw ?? "");
  return attrs.src && attrs.block ? { rel: attrs.src, blockId: attrs.block } : null;
}

// A quoted paragraph as an excerpt of its source block: one paragraph per non-empty line.
export function excerptContainer(text: string, source: { rel: string; blockId: string }): DocNode {
  const lines = text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  const content: DocNode[] =
    lines.length === 0
      ? [{ type: "paragraph" }]
      : lines.map((line) => ({ type: "paragraph", content: [{ type: "text", text: line }] }));
  return {
    type: "wikiContainer",
    attrs: {
      name: "excerpt",
      attrsRaw: formatContainerAttrs({ src: source.rel, block: source.blockId }),
      fence: ":::",
      raw: null,
    },
    content,
  };
}
