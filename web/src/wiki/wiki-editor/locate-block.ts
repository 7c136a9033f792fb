// Finding a block by its id to scroll to it: among the top-level blocks and, through lists
// only, the blocks nested in them, as the page keeps its ids; and the flash of a block
// found.
import { Extension } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";

const LIST_NODES = new Set(["bulletList", "orderedList", "taskList", "listItem", "taskItem"]);

export function blockPosition(doc: PmNode, blockId: string): number | null {
  let found: number | null = null;
  const visit = (node: PmNode, pos: number) => {
    node.forEach((child, offset) => {
      if (found !== null) return;
      const at = pos + offset;
      if (
        (child.type.name === "paragraph" || child.type.name === "heading") &&
        child.attrs.blockId === blockId
      )
        found = at;
      else if (LIST_NODES.has(child.type.name)) visit(child, at + 1);
    });
  };
  visit(doc, 0);
  return found;
}

export const LOCATE_ATTEMPTS_MS = [0, 200, 400, 600];
export const LOCATE_FLASH_MS = 1500;

// The flash is a decoration of the block: a class set on the block's element by hand would
// be taken by the editor for an outside change and drawn away at once.
const flashKey = new PluginKey<DecorationSet>("locateFlash");

export function flashBlock(view: EditorView, pos: number): void {
  const node = view.state.doc.nodeAt(pos);
  if (!node) return;
  const flash = Decoration.node(pos, pos + node.nodeSize, { class: "wiki-locate-flash" });
  view.dispatch(view.state.tr.setMeta(flashKey, flash).setMeta("addToHistory", false));
  window.setTimeout(() => {
    if (!view.isDestroyed)
      view.dispatch(view.state.tr.setMeta(flashKey, null).setMeta("addToHistory", false));
  }, LOCATE_FLASH_MS);
}

export const LocateFlash = Extension.create({
  name: "locateFlash",
  addProseMirrorPlugins: () => [
    new Plugin<DecorationSet>({
      key: flashKey,
      state: {
        init: () => DecorationSet.empty,
        apply(tr, set) {
          const flash = tr.getMeta(flashKey) as Decoration | null | undefined;
          if (flash === null) return DecorationSet.empty;
          if (flash) return DecorationSet.create(tr.doc, [flash]);
          return tr.docChanged ? set.map(tr.mapping, tr.doc) : set;
        },
      },
      props: { decorations: (state) => flashKey.getState(state) },
    }),
  ],
});
