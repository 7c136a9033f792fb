// The number each citation marker shows: its place among the document's citations. The
// places are kept by the editor once per change, not by every marker, and are rebuilt only
// when a change touches a citation; otherwise they are only moved along with the text.
import { Extension } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

export const isCitation = (node: PmNode) =>
  node.type.name === "wikiLink" &&
  typeof node.attrs.blockId === "string" &&
  node.attrs.blockId !== "";

function citationPositions(doc: PmNode): number[] {
  const positions: number[] = [];
  doc.descendants((node, pos) => {
    if (isCitation(node)) positions.push(pos);
    return !node.isInline;
  });
  return positions;
}

function hasCitation(doc: PmNode, from: number, to: number): boolean {
  let found = false;
  doc.nodesBetween(from, Math.min(to, doc.content.size), (node) => {
    if (found) return false;
    if (isCitation(node)) found = true;
    return !found;
  });
  return found;
}

function touchesCitations(tr: Transaction): boolean {
  // The transaction holds the document before each of its steps.
  return tr.steps.some((step, i) => {
    const before = tr.docs[i]!;
    const after = tr.docs[i + 1] ?? tr.doc;
    let touched = false;
    step.getMap().forEach((oldStart, oldEnd, newStart, newEnd) => {
      touched ||= hasCitation(before, oldStart, oldEnd) || hasCitation(after, newStart, newEnd);
    });
    return touched;
  });
}

export interface CitationPlaces {
  positions: number[];
  // Changes only when the set or order of citations changed.
  version: number;
}

export const citationOrdinalsKey = new PluginKey<CitationPlaces>("citationOrdinals");

// The markers of each view, told to number themselves again when the citations changed.
const markers = new WeakMap<EditorView, Set<() => void>>();

export function watchCitationOrdinals(view: EditorView, renumber: () => void): () => void {
  let set = markers.get(view);
  if (!set) markers.set(view, (set = new Set()));
  set.add(renumber);
  return () => void set.delete(renumber);
}

export const CitationOrdinals = Extension.create({
  name: "citationOrdinals",

  addProseMirrorPlugins() {
    return [
      new Plugin<CitationPlaces>({
        key: citationOrdinalsKey,
        state: {
          init: (_, state) => ({ positions: citationPositions(state.doc), version: 0 }),
          apply(tr, places, _old, state) {
            if (!tr.docChanged) return places;
            if (!touchesCitations(tr))
              return { ...places, positions: places.positions.map((p) => tr.mapping.map(p)) };
            return { positions: citationPositions(state.doc), version: places.version + 1 };
          },
        },
        // Markers drawn before the editor had this plugin (tiptap draws the document
        // first and adds the plugins after) are numbered once it has.
        view: (view) => {
          for (const renumber of markers.get(view) ?? []) renumber();
          return {
            update(view, previous) {
              const version = citationOrdinalsKey.getState(view.state)?.version;
              if (version === citationOrdinalsKey.getState(previous)?.version) return;
              for (const renumber of markers.get(view) ?? []) renumber();
            },
          };
        },
      }),
    ];
  },
});

// The 1-based ordinal of the citation at `pos`, or null when no citation is there.
export function ordinalAt(places: CitationPlaces, pos: number): number | null {
  let lo = 0;
  let hi = places.positions.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const p = places.positions[mid]!;
    if (p === pos) return mid + 1;
    if (p < pos) lo = mid + 1;
    else hi = mid - 1;
  }
  return null;
}
