// Dragging with the pointer: a press becomes a drag once it moves 6 px in either direction;
// the nearest element under the pointer carrying `data-drop-id` is the drop target. Shared
// by the board's cards and the materials of a topic.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { useLatest } from "@/lib/use-latest";

export const DRAG_THRESHOLD_PX = 6;

export interface DragPosition {
  key: string;
  x: number;
  y: number;
}

export interface PointerDragOptions {
  onDrop(dropId: string, key: string): void;
  onDragStart?(key: string): void;
  onCancel?(key: string): void;
  threshold?: number;
}

export interface PointerDrag {
  dragging: DragPosition | null;
  hoverDropId: string | null;
  startDrag(event: PointerEvent, key: string): void;
  wasDragged(): boolean;
}

export function dropIdAt(x: number, y: number): string | null {
  const element = document.elementFromPoint(x, y);
  const target = element?.closest<HTMLElement>("[data-drop-id]");
  return target?.dataset.dropId ?? null;
}

export function usePointerDrag(options: PointerDragOptions): PointerDrag {
  const latest = useLatest(options);
  const [dragging, setDragging] = useState<DragPosition | null>(null);
  const [hoverDropId, setHoverDropId] = useState<string | null>(null);
  const dragged = useRef(false);
  // Ends the listening of the press in hand; also run when the view goes away.
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);

  const startDrag = useCallback(
    (event: PointerEvent, key: string) => {
      dragged.current = false;
      if (event.button !== 0) return;
      stop.current?.();
      const startX = event.clientX;
      const startY = event.clientY;
      const threshold = latest.current.threshold ?? DRAG_THRESHOLD_PX;
      let active = false;
      let hover: string | null = null;
      const body = document.body.style;
      const saved = { userSelect: body.userSelect, cursor: body.cursor };

      const end = () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onUp);
        window.removeEventListener("pointercancel", onCancel);
        window.removeEventListener("keydown", onKey, true);
        if (active) {
          body.userSelect = saved.userSelect;
          body.cursor = saved.cursor;
        }
        stop.current = null;
        setDragging(null);
        setHoverDropId(null);
      };
      const onMove = (e: globalThis.PointerEvent) => {
        if (!active) {
          if (Math.abs(e.clientX - startX) < threshold && Math.abs(e.clientY - startY) < threshold)
            return;
          active = true;
          dragged.current = true;
          body.userSelect = "none";
          body.cursor = "grabbing";
          latest.current.onDragStart?.(key);
        }
        hover = dropIdAt(e.clientX, e.clientY);
        setDragging({ key, x: e.clientX, y: e.clientY });
        setHoverDropId(hover);
      };
      const onUp = (e: globalThis.PointerEvent) => {
        const wasActive = active;
        const target = wasActive ? dropIdAt(e.clientX, e.clientY) : null;
        end();
        if (!wasActive) return;
        if (target !== null) latest.current.onDrop(target, key);
        else latest.current.onCancel?.(key);
      };
      const onCancel = () => {
        const wasActive = active;
        end();
        if (wasActive) latest.current.onCancel?.(key);
      };
      const onKey = (e: KeyboardEvent) => {
        if (e.key !== "Escape" || !active) return;
        e.preventDefault();
        e.stopPropagation();
        onCancel();
      };
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      window.addEventListener("pointercancel", onCancel);
      window.addEventListener("keydown", onKey, true);
      stop.current = end;
    },
    [latest],
  );

  const wasDragged = useCallback(() => dragged.current, []);
  return { dragging, hoverDropId, startDrag, wasDragged };
}
