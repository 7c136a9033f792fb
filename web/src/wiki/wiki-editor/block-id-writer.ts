// Giving a block of another page an id, so that a citation can point at it. A page open in
// a live editable editor gets the id in that editor's document, which its own save writes;
// only a page open nowhere is rewritten on disk (without a commit: the folder's next commit
// takes it in).
import type { Editor } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import type { DocNode } from "../page-markdown/document";
import {
  listCitableParagraphs,
  newBlockId,
  setParagraphBlockId,
  type CitableParagraph,
} from "../page/block-ids";
import { nodePlainText } from "../page/node-text";
import { writeAndRecord } from "../review/page-records";
import { readWikiFile, writeWikiFile } from "../wiki-folder";
import { openEditorsOf } from "./open-editors";

const LIST_NODES = new Set(["bulletList", "orderedList", "taskList", "listItem", "taskItem"]);
const squeezed = (text: string) => text.replace(/\s+/g, "");

// The first paragraph or heading at the top level, or inside lists, whose text (or plain
// text with links as written) matches one of the texts, whitespace aside.
function findBlock(doc: PmNode, texts: string[]): { node: PmNode; pos: number } | null {
  const wanted = new Set(texts.map(squeezed).filter((t) => t !== ""));
  let found: { node: PmNode; pos: number } | null = null;
  const visit = (node: PmNode, pos: number) => {
    if (found) return;
    if (node.type.name === "paragraph" || node.type.name === "heading") {
      const plain = nodePlainText(node.toJSON() as DocNode);
      if (wanted.has(squeezed(node.textContent)) || wanted.has(squeezed(plain)))
        found = { node, pos };
      return;
    }
    if (!LIST_NODES.has(node.type.name)) return;
    node.forEach((child, offset) => visit(child, pos + 1 + offset));
  };
  doc.forEach((child, offset) => visit(child, offset));
  return found;
}

// The id of the matching block of an open editor: the one it has, or `id` set on it when
// the editor may be changed; null when the block is not there or cannot take it.
export function setBlockIdInEditor(editor: Editor, texts: string[], id: string): string | null {
  if (editor.isDestroyed) return null;
  const found = findBlock(editor.state.doc, texts);
  if (!found) return null;
  const existing = found.node.attrs.blockId as string | null | undefined;
  if (existing) return existing;
  if (!editor.isEditable) return null;
  editor.view.dispatch(editor.state.tr.setNodeAttribute(found.pos, "blockId", id));
  return id;
}

export type EnsureResult = { ok: true; blockId: string; wrote: boolean } | { ok: false };

const writePage = (root: string, rel: string, text: string) =>
  writeAndRecord(root, rel, text, () => writeWikiFile(root, rel, text, { commit: false }));

export async function ensureBlockId(
  root: string,
  rel: string,
  paragraph: CitableParagraph,
): Promise<EnsureResult> {
  if (paragraph.blockId) return { ok: true, blockId: paragraph.blockId, wrote: false };
  const id = newBlockId();
  const editors = openEditorsOf(rel);
  if (editors.length > 0) {
    const answers = editors.map((editor) => setBlockIdInEditor(editor, [paragraph.text], id));
    if (answers.some((a) => a === null)) return { ok: false };
    return { ok: true, blockId: answers[0]!, wrote: false };
  }
  const text = await readWikiFile(root, rel);
  const next = setParagraphBlockId(text, paragraph.index, id);
  if (next === text) return { ok: false };
  await writePage(root, rel, next);
  return { ok: true, blockId: id, wrote: true };
}

export interface CopyItem {
  blockId: string;
  text: string;
  raw: string;
}

export async function writeBackBlockIds(
  root: string,
  rel: string,
  items: CopyItem[],
): Promise<boolean> {
  if (items.length === 0) return true;
  const editors = openEditorsOf(rel);
  if (editors.length > 0)
    return items.every((item) =>
      editors.every(
        (editor) => setBlockIdInEditor(editor, [item.text, item.raw], item.blockId) !== null,
      ),
    );
  let text = await readWikiFile(root, rel);
  const paragraphs = listCitableParagraphs(text);
  const used = new Set<number>();
  for (const item of items) {
    const wanted = new Set([squeezed(item.raw), squeezed(item.text)]);
    const target = paragraphs.find(
      (p) => p.blockId === null && !used.has(p.index) && wanted.has(squeezed(p.text)),
    );
    if (!target) return false;
    const next = setParagraphBlockId(text, target.index, item.blockId);
    if (next === text) return false;
    used.add(target.index);
    text = next;
  }
  await writePage(root, rel, text);
  return true;
}
