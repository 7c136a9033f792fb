// The editor's copy and paste with provenance: a copy of paragraphs and headings gives them
// block ids and carries a record of them; a paste of such a record from another page cites
// each block it brought.
import type { DocNode } from "../page-markdown/document";
import { serializePageMarkdown } from "../page-markdown/markdown-serialize";
import { newBlockId } from "../page/block-ids";
import { nodePlainText } from "../page/node-text";
import { Fragment, Slice, type Node as PmNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import { toast } from "sonner";
import { writeBackBlockIds, type CopyItem } from "./block-id-writer";
import {
  attachCitations,
  READING_REF_ATTRIBUTE,
  READING_REF_TYPE,
  readingRefOf,
  readProvenance,
  type ReadingRefBlock,
} from "./provenance";

export const WRITE_BACK_FAILED = "出处未能写回来源页";
export const PASTED_WITH_SOURCE = "已带出处";

const LIST_NODES = new Set(["bulletList", "orderedList", "taskList", "listItem", "taskItem"]);
const isTextBlock = (node: PmNode) =>
  node.type.name === "paragraph" || node.type.name === "heading";

export interface ProvenanceContext {
  rel: string;
  root: string | null;
  citable: boolean;
}

// The paragraphs and headings with content that the range touches, at the top level and,
// through lists only, inside lists.
function collectBlocks(doc: PmNode, from: number, to: number): { node: PmNode; pos: number }[] {
  const blocks: { node: PmNode; pos: number }[] = [];
  const visit = (node: PmNode, pos: number) => {
    const end = pos + node.nodeSize;
    if (end <= from || pos >= to) return;
    if (isTextBlock(node)) {
      if (nodePlainText(node.toJSON() as DocNode).trim() !== "") blocks.push({ node, pos });
      return;
    }
    if (LIST_NODES.has(node.type.name))
      node.forEach((child, offset) => visit(child, pos + 1 + offset));
  };
  doc.forEach((child, offset) => visit(child, offset));
  return blocks;
}

function holdsCitation(slice: Slice): boolean {
  let found = false;
  slice.content.descendants((node) => {
    if (node.type.name === "wikiLink" && node.attrs.blockId) found = true;
    return !found;
  });
  return found;
}

// The block's Markdown alone, heading marks removed: what its page file holds.
function rawOf(node: PmNode): string {
  const json = node.toJSON() as DocNode;
  const bare = { ...json, attrs: { ...json.attrs, blockId: null } };
  return serializePageMarkdown({ type: "doc", content: [bare] })
    .replace(/^#{1,6}[ \t]+/, "")
    .trim();
}

export function copyWithProvenance(
  view: EditorView,
  event: ClipboardEvent,
  context: ProvenanceContext,
): boolean {
  const data = event.clipboardData;
  const { selection } = view.state;
  if (!context.citable || !data || selection.empty) return false;
  const blocks = collectBlocks(view.state.doc, selection.from, selection.to);
  if (blocks.length === 0) return false;

  const items: CopyItem[] = [];
  const tr = view.state.tr;
  const ids = blocks.map(({ node, pos }) => {
    const existing = node.attrs.blockId as string | null;
    if (existing) return existing;
    const blockId = newBlockId();
    items.push({ blockId, text: nodePlainText(node.toJSON() as DocNode), raw: rawOf(node) });
    tr.setNodeAttribute(pos, "blockId", blockId);
    return blockId;
  });
  if (items.length > 0) view.dispatch(tr);
  if (items.length > 0 && !view.editable) {
    const { root, rel } = context;
    const written = root === null ? Promise.resolve(false) : writeBackBlockIds(root, rel, items);
    written.then(
      (ok) => !ok && toast.error(WRITE_BACK_FAILED),
      (e: unknown) => {
        console.warn("[provenance] writing block ids back failed", e);
        toast.error(WRITE_BACK_FAILED);
      },
    );
  }

  const slice = view.state.selection.content();
  const recordBlocks: ReadingRefBlock[] = holdsCitation(slice)
    ? []
    : blocks.map(({ node }, i) => ({
        blockId: ids[i]!,
        text: nodePlainText(node.toJSON() as DocNode),
      }));
  const json = JSON.stringify(readingRefOf(context.rel, recordBlocks));
  const { dom, text } = view.serializeForClipboard(slice);
  dom.firstElementChild?.setAttribute(READING_REF_ATTRIBUTE, json);
  data.clearData();
  data.setData("text/html", dom.innerHTML);
  data.setData("text/plain", text);
  data.setData(READING_REF_TYPE, json);
  event.preventDefault();
  return true;
}

export function pasteWithProvenance(
  view: EditorView,
  event: ClipboardEvent,
  slice: Slice,
  rel: string,
): boolean {
  const data = event.clipboardData;
  if (!data) return false;
  const ref = readProvenance(data);
  if (!ref || ref.rel === rel || ref.blocks.length === 0 || slice.content.size === 0) return false;
  const blocks: DocNode[] = [];
  slice.content.forEach((node) => blocks.push(node.toJSON() as DocNode));
  const schema = view.state.schema;
  const cited = attachCitations(blocks, ref).map((node) => schema.nodeFromJSON(node));
  const next = new Slice(Fragment.from(cited), slice.openStart, slice.openEnd);
  view.dispatch(view.state.tr.replaceSelection(next).scrollIntoView());
  toast.success(PASTED_WITH_SOURCE, { duration: 1500 });
  return true;
}
