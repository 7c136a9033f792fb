// The map's drawing: edges, node glyphs and labels in one SVG, with drag, pan, wheel zoom,
// a two-pointer pinch and double-click to open.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { edgeSentences, mapTypeLabel, type KnowledgeGraph, type MapNode } from "./graph";
import type { Point, Positions } from "./layout";
import { LABEL_MIN_SCALE, cutLabel, zoomAbout, type ViewTransform } from "./view";

const DRAG_THRESHOLD = 4;
const CLICK_PAUSE_MS = 300;
const now = () => Date.now();

const TYPE_COLOURS: Record<MapNode["type"], string> = {
  question: "var(--warning)",
  source: "var(--type-epub)",
  book: "var(--type-epub)",
  concept: "var(--type-article)",
  entity: "var(--type-video)",
  output: "var(--primary)",
};

export function nodeTooltip(node: MapNode, unconnected: boolean): string {
  const lines = [`${mapTypeLabel(node.type)}：${node.title}`];
  if (node.summary) lines.push(node.summary);
  if (!node.available) lines.push("原书已不可用");
  if (unconnected) lines.push("尚未关联其他知识页");
  return lines.join("\n");
}

export interface MapCanvasProps {
  graph: KnowledgeGraph;
  nodesById: Map<string, MapNode>;
  visible: MapNode[];
  positions: Positions;
  neighbours: Map<string, Set<string>>;
  unconnected: Set<string>;
  openIds: Set<string>;
  // On an output document's map: the pages it cites; the others are drawn hollow.
  citedIds?: Set<string>;
  focusedId: string | null;
  busy: boolean;
  transform: ViewTransform;
  onTransform(t: ViewTransform): void;
  onSize(width: number, height: number): void;
  onFocus(id: string): void;
  onOpen(node: MapNode): void;
  onMoveNode(id: string, point: Point): void;
  onDragEnd(): void;
}

type Press =
  | { kind: "node"; id: string; start: Point; from: Point; moved: boolean }
  | { kind: "pan"; start: Point; from: ViewTransform; moved: boolean };

export function MapCanvas(props: MapCanvasProps) {
  const {
    graph,
    nodesById,
    visible,
    positions,
    neighbours,
    unconnected,
    openIds,
    citedIds,
    focusedId,
    busy,
    transform,
  } = props;
  const svgRef = useRef<SVGSVGElement | null>(null);
  const [hoverId, setHoverId] = useState<string | null>(null);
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
  const active = hoverId ?? focusedId;
  const near = active ? new Set([active, ...(neighbours.get(active) ?? [])]) : null;
  const shown = visible.filter((n) => positions[n.id]);
  const shownIds = new Set(shown.map((n) => n.id));
  const small = transform.scale < LABEL_MIN_SCALE;
  // Drawn nodes are the shown ones, which all have a position.
  const placed = (id: string) => positions[id]!;
  const glyph = (id: string) => ({ x: placed(id).x, y: placed(id).y - 8 });

  return (
    <svg
      ref={svgRef}
      data-knowledge-map-canvas=""
      className="block size-full touch-none select-none"
      onPointerDown={(e) => onPointerDown(e, null)}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      <defs>
        <mask
          id="knowledge-map-mask"
          maskUnits="userSpaceOnUse"
          x="-1e6"
          y="-1e6"
          width="2e6"
          height="2e6"
        >
          <rect x="-1e6" y="-1e6" width="2e6" height="2e6" fill="white" />
          {shown.map((n) => {
            const c = glyph(n.id);
            return small ? (
              <circle key={n.id} cx={c.x} cy={c.y} r={15} fill="black" />
            ) : (
              <rect
                key={n.id}
                x={placed(n.id).x - 51}
                y={placed(n.id).y - 23}
                width={102}
                height={46}
                fill="black"
              />
            );
          })}
        </mask>
      </defs>
      <g transform={`translate(${transform.x} ${transform.y}) scale(${transform.scale})`}>
        <g mask="url(#knowledge-map-mask)">
          {graph.edges.map((edge) => {
            if (!shownIds.has(edge.source) || !shownIds.has(edge.target)) return null;
            const a = glyph(edge.source);
            const b = glyph(edge.target);
            const touching = active !== null && (edge.source === active || edge.target === active);
            const width = active === null || touching ? 1.5 : 1;
            const opacity = active === null || touching ? 0.6 : 0.12;
            return (
              <line
                key={edge.id}
                data-map-edge={edge.id}
                x1={a.x}
                y1={a.y}
                x2={b.x}
                y2={b.y}
                stroke={edge.conflict ? "var(--destructive)" : "var(--muted-foreground)"}
                strokeWidth={width}
                strokeOpacity={opacity}
              >
                <title>{edgeSentences(edge, nodesById)}</title>
              </line>
            );
          })}
        </g>
        {shown.map((node) => {
          const { x, y } = placed(node.id);
          const focused = node.id === focusedId;
          const v = focused ? 7 : 5;
          const colour = node.available ? TYPE_COLOURS[node.type] : "var(--muted-foreground)";
          const fill =
            citedIds && node.type !== "book" && !citedIds.has(node.id)
              ? "var(--background)"
              : colour;
          const gy = y - 8;
          const label = `${mapTypeLabel(node.type)}：${node.title}${node.available ? "" : "，原书不可用"}`;
          const dim = near !== null && !near.has(node.id);
          return (
            <g
              key={node.id}
              data-map-node={node.id}
              role="button"
              tabIndex={focused ? 0 : -1}
              aria-label={label}
              opacity={(dim ? 0.25 : 1) * (node.available ? 1 : 0.55)}
              className="cursor-pointer outline-none [&:focus-visible>rect]:stroke-ring"
              onPointerDown={(e) => onPointerDown(e, node.id)}
              onPointerEnter={() => setHoverId(node.id)}
              onPointerLeave={() => setHoverId((h) => (h === node.id ? null : h))}
              onClick={() => clickable() && props.onFocus(node.id)}
              onDoubleClick={() => clickable() && props.onOpen(node)}
              onKeyDown={(e) => {
                if (e.key === "Enter" || e.key === " ") {
                  e.preventDefault();
                  props.onFocus(node.id);
                }
              }}
            >
              <title>{nodeTooltip(node, unconnected.has(node.id))}</title>
              <rect
                x={x - 48}
                y={y - 20}
                width={96}
                height={40}
                rx={5}
                fill="transparent"
                stroke="transparent"
              />
              {unconnected.has(node.id) && (
                <circle cx={x} cy={gy} r={12} fill="none" stroke={colour} strokeDasharray="3 3" />
              )}
              {openIds.has(node.id) && (
                <circle
                  cx={x}
                  cy={gy}
                  r={11}
                  fill="none"
                  stroke="var(--muted-foreground)"
                  strokeWidth={1.5}
                />
              )}
              {focused && (
                <circle cx={x} cy={gy} r={11} fill="none" stroke="var(--primary)" strokeWidth={2} />
              )}
              {node.type === "output" ? (
                <rect
                  x={x - v}
                  y={gy - v}
                  width={2 * v}
                  height={2 * v}
                  fill={fill}
                  stroke={colour}
                  strokeWidth={1.5}
                />
              ) : node.type === "book" ? (
                <polygon
                  data-map-glyph="diamond"
                  points={`${x},${gy - v - 1} ${x + v + 1},${gy} ${x},${gy + v + 1} ${x - v - 1},${gy}`}
                  fill={fill}
                  stroke={colour}
                  strokeWidth={1.5}
                />
              ) : (
                <circle cx={x} cy={gy} r={v} fill={fill} stroke={colour} strokeWidth={1.5} />
              )}
              {!small && (
                <text
                  x={x}
                  y={y + 14}
                  fontSize={12}
                  textAnchor="middle"
                  className="fill-foreground"
                >
                  {cutLabel(node.title)}
                </text>
              )}
            </g>
          );
        })}
      </g>
    </svg>
  );
}
