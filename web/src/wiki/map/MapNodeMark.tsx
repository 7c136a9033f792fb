// One node of the map's drawing: its glyph by type (a square for an output, a diamond for a
// book, a circle for the other pages), the rings that mark it unconnected, open or focused,
// and its label when the zoom leaves room for one.
import type { PointerEvent as ReactPointerEvent } from "react";
import { mapTypeLabel, type MapNode } from "./graph";
import type { Point } from "./layout";
import { cutLabel } from "./view";

const TYPE_COLOURS: Record<MapNode["type"], string> = {
  question: "var(--warning)",
  source: "var(--type-epub)",
  book: "var(--type-epub)",
  concept: "var(--type-article)",
  entity: "var(--type-video)",
  output: "var(--primary)",
};

function nodeTooltip(node: MapNode, unconnected: boolean): string {
  const lines = [`${mapTypeLabel(node.type)}：${node.title}`];
  if (node.summary) lines.push(node.summary);
  if (!node.available) lines.push("原书已不可用");
  if (unconnected) lines.push("尚未关联其他知识页");
  return lines.join("\n");
}

export interface MapNodeMarkProps {
  node: MapNode;
  at: Point;
  focused: boolean;
  // Away from the hovered or focused node's neighbourhood.
  dim: boolean;
  unconnected: boolean;
  open: boolean;
  // An output document's page that it does not cite.
  hollow: boolean;
  // Zoomed out too far for labels.
  small: boolean;
  clickable(): boolean;
  onPointerDown(event: ReactPointerEvent): void;
  onHover(entered: boolean): void;
  onFocus(): void;
  onOpen(): void;
}

export function MapNodeMark({
  node,
  at: { x, y },
  focused,
  dim,
  unconnected,
  open,
  hollow,
  small,
  clickable,
  onPointerDown,
  onHover,
  onFocus,
  onOpen,
}: MapNodeMarkProps) {
  const v = focused ? 7 : 5;
  const colour = node.available ? TYPE_COLOURS[node.type] : "var(--muted-foreground)";
  const fill = hollow ? "var(--background)" : colour;
  const gy = y - 8;
  const label = `${mapTypeLabel(node.type)}：${node.title}${node.available ? "" : "，原书不可用"}`;
  return (
    <g
      data-map-node={node.id}
      role="button"
      tabIndex={focused ? 0 : -1}
      aria-label={label}
      opacity={(dim ? 0.25 : 1) * (node.available ? 1 : 0.55)}
      className="cursor-pointer outline-none [&:focus-visible>rect]:stroke-ring"
      onPointerDown={onPointerDown}
      onPointerEnter={() => onHover(true)}
      onPointerLeave={() => onHover(false)}
      onClick={() => clickable() && onFocus()}
      onDoubleClick={() => clickable() && onOpen()}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onFocus();
        }
      }}
    >
      <title>{nodeTooltip(node, unconnected)}</title>
      <rect
        x={x - 48}
        y={y - 20}
        width={96}
        height={40}
        rx={5}
        fill="transparent"
        stroke="transparent"
      />
      {unconnected && (
        <circle cx={x} cy={gy} r={12} fill="none" stroke={colour} strokeDasharray="3 3" />
      )}
      {open && (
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
        <text x={x} y={y + 14} fontSize={12} textAnchor="middle" className="fill-foreground">
          {cutLabel(node.title)}
        </text>
      )}
    </g>
  );
}
