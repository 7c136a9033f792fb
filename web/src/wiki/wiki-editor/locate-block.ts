// Finding a block by its id to scroll to it: among the top-level blocks and, through lists
// only, the blocks nested in them, as the page keeps its ids.
import type { Node as PmNode } from "@tiptap/pm/model";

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
