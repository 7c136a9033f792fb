// The sources of a page's blocks kept with the editor's nodes. Nodes are immutable and a
// change makes new nodes only for what it touched, so a node that still has its source is
// a block nobody changed; a changed one is matched with the block it replaced, whose
// conventions and neighbours it keeps.
import type { Node as PmNode } from "@tiptap/pm/model";
import type { BlockSource } from "./block-source";
import type { DocNode } from "./document";

export interface ReadPage {
  doc: DocNode;
  sources: WeakMap<DocNode, BlockSource>;
}

interface Bound {
  source: BlockSource;
  parent: PmNode | null;
  index: number;
}

const bound = new WeakMap<PmNode, Bound>();

// Walks the editor's first document beside the document it was made from. Only nodes made
// from the page's text get a source; a walk that finds another shape stops there. The
// document is what later documents of the same editor are written against.
export function keepPageSources(read: ReadPage, doc: PmNode): PmNode {
  const visit = (json: DocNode, node: PmNode, parent: PmNode | null, index: number) => {
    const source = read.sources.get(json);
    if (!source || node.type.name !== json.type || bound.has(node)) return;
    bound.set(node, { source, parent, index });
    const children = json.content ?? [];
    if (!source.gaps || children.length !== node.childCount) return;
    children.forEach((child, i) => visit(child, node.child(i), node, i));
  };
  visit(read.doc, doc, null, 0);
  return doc;
}

// A node's place among what was read: the block it is (exact) or replaced, that block's
// source, and where it stood in the node that held it.
export interface Kept {
  source: BlockSource;
  original: PmNode;
  parent: PmNode | null;
  index: number;
  exact: boolean;
}

export function keptOf(node: PmNode): Kept | undefined {
  const b = bound.get(node);
  return b && { source: b.source, original: node, parent: b.parent, index: b.index, exact: true };
}

// The children of a node, each matched with what was read: a child that kept its source is
// exact; one made by a change stands for the next block of the original after the last
// match, when that is of its type, and is exact when it says the same.
export function alignChildren(node: PmNode, original: PmNode | undefined): (Kept | undefined)[] {
  const out: (Kept | undefined)[] = [];
  let last = -1;
  node.forEach((child) => {
    const own = keptOf(child);
    if (own) {
      if (own.parent === original) last = own.index;
      out.push(own);
      return;
    }
    const candidate = original && last + 1 < original.childCount ? original.child(last + 1) : null;
    const kept = candidate && candidate.type === child.type ? bound.get(candidate) : undefined;
    if (!candidate || !kept) {
      out.push(undefined);
      return;
    }
    last++;
    out.push({
      source: kept.source,
      original: candidate,
      parent: original ?? null,
      index: last,
      exact: child.eq(candidate),
    });
  });
  return out;
}
