// The canvas's pointer input: a press on a node drags it, a press on the background pans,
// a second pointer pinches to zoom, and the wheel zooms about the pointer. A click right
// after a drag or pinch is ignored, so the gesture's end does not also focus or open.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
import type { Point, Positions } from "./layout";
import { zoomAbout, type ViewTransform } from "./view";

const DRAG_THRESHOLD = 4;
const CLICK_PAUSE_MS = 300;
const now = () => Date.now();

export interface MapGestureProps {
  positions: Positions;
  busy: boolean;
  transform: ViewTransform;
  onTransform(t: ViewTransform): void;
  onSize(width: number, height: number): void;
  onMoveNode(id: string, point: Point): void;
  onDragEnd(): void;
}

export interface MapGestures {
  svgRef: React.RefObject<SVGSVGElement | null>;
  // A press on a node (its id) or on the background (null).
  onPointerDown(event: ReactPointerEvent, nodeId: string | null): void;
  onPointerMove(event: ReactPointerEvent): void;
  onPointerUp(event: ReactPointerEvent): void;
  // Whether a click now is a click, not the end of a gesture.
  clickable(): boolean;
}

type Press =
  | { kind: "node"; id: string; start: Point; from: Point; moved: boolean }
  | { kind: "pan"; start: Point; from: ViewTransform; moved: boolean };

export function useMapGestures(props: MapGestureProps): MapGestures {
  const { positions, busy, transform } = props;
  const svgRef = useRef<SVGSVGElement | null>(null);
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });
  const pointers = useRef(new Map<number, Point>());
  const press = useRef<Press | null>(null);
  const pinch = useRef<{ distance: number } | null>(null);
  const quietUntil = useRef(0);

  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const observer = new ResizeObserver(() => {
      const box = svg.getBoundingClientRect();
      latest.current.onSize(box.width, box.height);
    });
    observer.observe(svg);
    // The page must not scroll while the wheel zooms the map.
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const box = svg.getBoundingClientRect();
      const t = latest.current.transform;
      latest.current.onTransform(
        zoomAbout(t, t.scale * Math.exp(-event.deltaY * 0.002), {
          x: event.clientX - box.left,
          y: event.clientY - box.top,
        }),
      );
    };
    svg.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      observer.disconnect();
      svg.removeEventListener("wheel", onWheel);
    };
  }, []);

  const local = (event: { clientX: number; clientY: number }): Point => {
    const box = svgRef.current!.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };

  const endPress = () => {
    const p = press.current;
    press.current = null;
    if (p?.moved) {
      quietUntil.current = now() + CLICK_PAUSE_MS;
      if (p.kind === "node") latest.current.onDragEnd();
    }
  };

  const onPointerDown = (event: ReactPointerEvent, nodeId: string | null) => {
    if (event.button !== 0) return;
    if (nodeId !== null && busy) return;
    event.stopPropagation();
    const at = local(event);
    pointers.current.set(event.pointerId, at);
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    if (pointers.current.size === 2) {
      // A node drag that already moved is kept before the pinch takes over.
      endPress();
      const [a, b] = [...pointers.current.values()] as [Point, Point];
      pinch.current = { distance: Math.hypot(a.x - b.x, a.y - b.y) };
      return;
    }
    if (pointers.current.size > 2) return;
    press.current =
      nodeId !== null && positions[nodeId]
        ? { kind: "node", id: nodeId, start: at, from: positions[nodeId], moved: false }
        : { kind: "pan", start: at, from: transform, moved: false };
  };

  const onPointerMove = (event: ReactPointerEvent) => {
    if (!pointers.current.has(event.pointerId)) return;
    const at = local(event);
    pointers.current.set(event.pointerId, at);
    if (pinch.current && pointers.current.size === 2) {
      const [a, b] = [...pointers.current.values()] as [Point, Point];
      const distance = Math.hypot(a.x - b.x, a.y - b.y);
      const t = latest.current.transform;
      props.onTransform(
        zoomAbout(t, t.scale * (distance / Math.max(1, pinch.current.distance)), {
          x: (a.x + b.x) / 2,
          y: (a.y + b.y) / 2,
        }),
      );
      pinch.current = { distance };
      return;
    }
    const p = press.current;
    if (!p) return;
    const dx = at.x - p.start.x;
    const dy = at.y - p.start.y;
    if (!p.moved && Math.hypot(dx, dy) < DRAG_THRESHOLD) return;
    p.moved = true;
    if (p.kind === "node") {
      const scale = latest.current.transform.scale;
      props.onMoveNode(p.id, { x: p.from.x + dx / scale, y: p.from.y + dy / scale });
    } else props.onTransform({ ...p.from, x: p.from.x + dx, y: p.from.y + dy });
  };

  const onPointerUp = (event: ReactPointerEvent) => {
    if (!pointers.current.delete(event.pointerId)) return;
    if (pinch.current) {
      if (pointers.current.size < 2) pinch.current = null;
      quietUntil.current = now() + CLICK_PAUSE_MS;
      press.current = null;
      return;
    }
    endPress();
  };

  const clickable = () => now() >= quietUntil.current;
  return { svgRef, onPointerDown, onPointerMove, onPointerUp, clickable };
}
