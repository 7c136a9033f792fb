// Dragging peek tabs between places in a strip, to the other pane, or to an edge of the
// panes to split. The targets come from one snapshot of the strips taken at the press, so a
// drag reads no layout while it moves.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent,
} from "react";
import { insertionRange, type PageTabsAction, type PageTabsState } from "./page-tabs";

const START_PX = 4;
const EDGE_SHARE = 0.15;

interface Rect {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export interface StripSnapshot {
  pane: string;
  rect: Rect;
  tabs: { id: string; mid: number }[];
}

export interface DragSnapshot {
  strips: StripSnapshot[];
  zone: Rect | null;
}

export type DragTarget =
  { kind: "strip"; pane: string; index: number } | { kind: "edge"; side: "left" | "right" } | null;

const inside = (r: Rect, x: number, y: number) =>
  x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;

export function dragTarget(
  snapshot: DragSnapshot,
  dragged: string,
  x: number,
  y: number,
): DragTarget {
  const strip = snapshot.strips.find((s) => inside(s.rect, x, y));
  if (strip) {
    const index = strip.tabs.filter((t) => t.id !== dragged && t.mid < x).length;
    return { kind: "strip", pane: strip.pane, index };
  }
  const zone = snapshot.zone;
  if (!zone || !inside(zone, x, y)) return null;
  const edge = (zone.right - zone.left) * EDGE_SHARE;
  if (x <= zone.left + edge) return { kind: "edge", side: "left" };
  if (x >= zone.right - edge) return { kind: "edge", side: "right" };
  return null;
}

export function dropAction(target: DragTarget, tabId: string): PageTabsAction | null {
  if (!target) return null;
  return target.kind === "edge"
    ? { type: "split", tabId, side: target.side }
    : { type: "moveToPane", tabId, pane: target.pane, index: target.index };
}

const rectOf = (el: Element): Rect => {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
};

function takeSnapshot(zone: HTMLElement | null): DragSnapshot {
  const strips = [...(zone?.querySelectorAll<HTMLElement>("[data-tab-strip]") ?? [])].map((el) => ({
    pane: el.dataset.tabStrip!,
    rect: rectOf(el),
    tabs: [...el.querySelectorAll<HTMLElement>("[data-tab-id]")].map((t) => {
      const r = rectOf(t);
      return { id: t.dataset.tabId!, mid: (r.left + r.right) / 2 };
    }),
  }));
  return { strips, zone: zone ? rectOf(zone) : null };
}

interface Dragging {
  pane: string;
  tabId: string;
  width: number;
  dx: number;
  target: DragTarget;
}

export interface TabDrag {
  press(event: PointerEvent, pane: string, tabId: string): void;
  wasDragged(): boolean;
  styleOf(pane: string, tabId: string): CSSProperties | undefined;
  edge: "left" | "right" | null;
}

export function useTabDrag(
  state: PageTabsState,
  dispatch: (action: PageTabsAction) => void,
  zone: { current: HTMLElement | null },
): TabDrag {
  const [dragging, setDragging] = useState<Dragging | null>(null);
  const dragged = useRef(false);
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);

  const press = useCallback(
    (event: PointerEvent, pane: string, tabId: string) => {
      if (event.button !== 0) return;
      stop.current?.();
      dragged.current = false;
      const startX = event.clientX;
      const width = (event.currentTarget as HTMLElement).getBoundingClientRect().width;
      const snapshot = takeSnapshot(zone.current);
      let started = false;
      let current: Dragging | null = null;
      const end = () => {
        window.removeEventListener("pointermove", onMove);
        window.removeEventListener("pointerup", onUp);
        window.removeEventListener("pointercancel", end);
        window.removeEventListener("keydown", onKey, true);
        document.body.style.userSelect = "";
        stop.current = null;
        setDragging(null);
      };
      const onMove = (e: globalThis.PointerEvent) => {
        const dx = e.clientX - startX;
        if (!started && Math.abs(dx) < START_PX) return;
        if (!started) {
          started = true;
          dragged.current = true;
          document.body.style.userSelect = "none";
        }
        current = {
          pane,
          tabId,
          width,
          dx,
          target: dragTarget(snapshot, tabId, e.clientX, e.clientY),
        };
        setDragging(current);
      };
      const onUp = () => {
        const action = current && dropAction(current.target, tabId);
        end();
        if (action) dispatch(action);
      };
      const onKey = (e: KeyboardEvent) => {
        if (e.key !== "Escape") return;
        e.preventDefault();
        e.stopPropagation();
        end();
      };
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      window.addEventListener("pointercancel", end);
      window.addEventListener("keydown", onKey, true);
      stop.current = end;
    },
    [dispatch, zone],
  );

  // The dragged tab follows the pointer; the target strip opens a gap where it would land.
  const styleOf = (pane: string, tabId: string): CSSProperties | undefined => {
    if (!dragging) return undefined;
    if (tabId === dragging.tabId) {
      return { transform: `translateX(${dragging.dx}px)`, zIndex: 10, position: "relative" };
    }
    const target = dragging.target;
    if (target?.kind !== "strip" || target.pane !== pane) return { transition: "transform 150ms" };
    const tabs = state.panes.find((p) => p.id === pane)?.tabs ?? [];
    const moving = state.panes.flatMap((p) => p.tabs).find((t) => t.id === dragging.tabId);
    const rest = tabs.filter((t) => t.id !== dragging.tabId);
    const [low, high] = insertionRange(rest, moving?.pinned ?? false);
    const at = Math.min(high, Math.max(low, target.index));
    const k = rest.findIndex((t) => t.id === tabId);
    const from = tabs.findIndex((t) => t.id === dragging.tabId);
    const own = tabs.findIndex((t) => t.id === tabId);
    const shift = (k >= at ? dragging.width : 0) - (from >= 0 && own > from ? dragging.width : 0);
    return { transform: `translateX(${shift}px)`, transition: "transform 150ms" };
  };

  return {
    press,
    wasDragged: () => dragged.current,
    styleOf,
    edge: dragging?.target?.kind === "edge" ? dragging.target.side : null,
  };
}
