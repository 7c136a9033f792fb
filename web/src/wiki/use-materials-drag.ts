// Moving a topic's materials by dragging them onto a folder or the root: the tip that
// follows the pointer, the folder a drop would move into, and the refusal of the last drop.
import { useState, type PointerEvent } from "react";
import { dropFolder, dropMove, type MaterialRow } from "./index/materials-rows";
import type { MaterialsTree } from "./page/materials-tree";
import { usePointerDrag, type DragPosition } from "./pointer-drag";

const DRAG_TIP = "拖到文件夹移入，拖到“主题资料”移回根目录";

export interface MaterialsDrag {
  dragging: DragPosition | null;
  tip: string | null;
  // The drop id a drop would move into.
  activeDrop: string | null;
  // Why the last drop moved nothing.
  status: string | null;
  startDrag(event: PointerEvent, key: string): void;
  // A click handler that ignores the click ending a drag.
  clicked(then: () => void): () => void;
}

export function useMaterialsDrag({
  rel,
  tree,
  rows,
  editable,
  folderName,
  onMove,
}: {
  rel: string;
  tree: MaterialsTree;
  rows: MaterialRow[];
  editable: boolean;
  folderName(id: string | null): string;
  onMove(next: MaterialsTree, destination: string | null): void;
}): MaterialsDrag {
  const [status, setStatus] = useState<string | null>(null);
  const drag = usePointerDrag({
    onDragStart: () => setStatus(null),
    onDrop: (dropId, key) => {
      const destination = dropFolder(rel, dropId);
      if (destination === undefined || !editable) return;
      const move = dropMove(tree, rows, key, destination);
      if (!move) return;
      if ("error" in move) setStatus(move.error || "无法移动");
      else onMove(move.tree, destination);
    },
  });

  let tip: string | null = null;
  let activeDrop: string | null = null;
  if (drag.dragging) {
    const destination = drag.hoverDropId === null ? undefined : dropFolder(rel, drag.hoverDropId);
    if (destination === undefined) tip = DRAG_TIP;
    else {
      const move = dropMove(tree, rows, drag.dragging.key, destination);
      if (!move) tip = "已在此目录";
      else if ("error" in move) tip = move.error || "无法移动";
      else {
        tip = `移入“${folderName(destination)}”`;
        activeDrop = drag.hoverDropId;
      }
    }
  }

  return {
    dragging: drag.dragging,
    tip,
    activeDrop,
    status,
    startDrag: (event, key) => {
      if (editable) drag.startDrag(event, key);
    },
    clicked: (then) => () => {
      if (!drag.wasDragged()) then();
    },
  };
}
