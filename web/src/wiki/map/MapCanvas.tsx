// The map's drawing: edges, node glyphs and labels in one SVG, with drag, pan, wheel zoom,
// a two-pointer pinch and double-click to open. Hovering or focusing a node dims all but
// its neighbourhood.
import { useState } from "react";
import { edgeSentences, type KnowledgeGraph, type MapNode } from "./graph";
import { MapNodeMark } from "./MapNodeMark";
import { useMapGestures, type MapGestureProps } from "./use-map-gestures";
import { LABEL_MIN_SCALE } from "./view";

export interface MapCanvasProps extends MapGestureProps {
  graph: KnowledgeGraph;
  nodesById: Map<string, MapNode>;
  visible: MapNode[];
  neighbours: Map<string, Set<string>>;
  unconnected: Set<string>;
  openIds: Set<string>;
  // On an output document's map: the pages it cites; the others are drawn hollow.
  citedIds?: Set<string>;
  focusedId: string | null;
  onFocus(id: string): void;
  onOpen(node: MapNode): void;
}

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
    transform,
  } = props;
  const { svgRef, onPointerDown, onPointerMove, onPointerUp, clickable } = useMapGestures(props);
  const [hoverId, setHoverId] = useState<string | null>(null);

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
        {shown.map((node) => (
          <MapNodeMark
            key={node.id}
            node={node}
            at={placed(node.id)}
            focused={node.id === focusedId}
            dim={near !== null && !near.has(node.id)}
            unconnected={unconnected.has(node.id)}
            open={openIds.has(node.id)}
            hollow={citedIds !== undefined && node.type !== "book" && !citedIds.has(node.id)}
            small={small}
            clickable={clickable}
            onPointerDown={(e) => onPointerDown(e, node.id)}
            onHover={(entered) =>
              entered ? setHoverId(node.id) : setHoverId((h) => (h === node.id ? null : h))
            }
            onFocus={() => props.onFocus(node.id)}
            onOpen={() => props.onOpen(node)}
          />
        ))}
      </g>
    </svg>
  );
}
