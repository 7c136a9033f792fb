// The force layout of the knowledge map. Placed nodes stay where they are; new nodes start
// near their placed neighbours, so a few new pages leave the known map unchanged. The
// simulation is advanced synchronously (no timer), and d3-force's own seeded random source
// makes a given request give the same positions every time.
import {
  forceCollide,
  forceLink,
  forceManyBody,
  forceSimulation,
  forceX,
  forceY,
  type SimulationLinkDatum,
  type SimulationNodeDatum,
} from "d3-force";

export interface Point {
  x: number;
  y: number;
}

export type Positions = Record<string, Point>;

export interface LayoutRequest {
  nodes: { id: string; width: number; height: number }[];
  edges: { source: string; target: string }[];
  positions: Positions;
}

export const NODE_WIDTH = 96;
export const NODE_HEIGHT = 40;
export const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5));
const NEIGHBOUR_RADIUS = 140;
const MIN_SPREAD = 180;

export interface SimNode extends SimulationNodeDatum {
  id: string;
  radius: number;
  anchorX: number;
  anchorY: number;
}

// Only a node's own key counts, so no id reads the prototype.
const placedAt = (positions: Positions, id: string): Point | undefined =>
  Object.hasOwn(positions, id) ? positions[id] : undefined;

// Where each node starts (and is anchored): placed nodes at their position, fixed; the
// others at the golden angle around their placed neighbours, or around the placed centre.
export function layoutStart(request: LayoutRequest): {
  nodes: SimNode[];
  edges: LayoutRequest["edges"];
} {
  const { nodes, positions } = request;
  const ids = new Set(nodes.map((n) => n.id));
  const edges = request.edges.filter((e) => ids.has(e.source) && ids.has(e.target));

  const placed = nodes.flatMap((n) => placedAt(positions, n.id) ?? []);
  const centre =
    placed.length === 0
      ? { x: 0, y: 0 }
      : {
          x: placed.reduce((s, p) => s + p.x, 0) / placed.length,
          y: placed.reduce((s, p) => s + p.y, 0) / placed.length,
        };
  const spread =
    placed.length === 0
      ? Math.max(MIN_SPREAD, Math.sqrt(nodes.length) * 90)
      : Math.max(...placed.map((p) => Math.hypot(p.x - centre.x, p.y - centre.y))) + MIN_SPREAD;

  const neighbours = new Map<string, string[]>();
  const addNeighbour = (a: string, b: string) => {
    const list = neighbours.get(a);
    if (list) list.push(b);
    else neighbours.set(a, [b]);
  };
  for (const e of edges) {
    addNeighbour(e.source, e.target);
    addNeighbour(e.target, e.source);
  }

  const sim: SimNode[] = nodes.map((node, i) => {
    const radius = Math.hypot(node.width, node.height) / 2 + 8;
    const at = placedAt(positions, node.id);
    if (at) {
      const { x, y } = at;
      return { id: node.id, radius, x, y, fx: x, fy: y, anchorX: x, anchorY: y };
    }
    const around = (neighbours.get(node.id) ?? []).flatMap((id) => placedAt(positions, id) ?? []);
    const base =
      around.length === 0
        ? centre
        : {
            x: around.reduce((s, p) => s + p.x, 0) / around.length,
            y: around.reduce((s, p) => s + p.y, 0) / around.length,
          };
    const r = around.length === 0 ? spread : NEIGHBOUR_RADIUS;
    const angle = i * GOLDEN_ANGLE;
    const x = base.x + r * Math.cos(angle);
    const y = base.y + r * Math.sin(angle);
    return { id: node.id, radius, x, y, anchorX: x, anchorY: y };
  });

  return { nodes: sim, edges };
}

export function computeMapLayout(request: LayoutRequest): Positions {
  const { positions } = request;
  if (request.nodes.length === 0) return {};
  const { nodes: sim, edges } = layoutStart(request);
  const links: SimulationLinkDatum<SimNode>[] = edges.map((e) => ({
    source: e.source,
    target: e.target,
  }));
  const simulation = forceSimulation(sim)
    .stop()
    .force(
      "link",
      forceLink<SimNode, SimulationLinkDatum<SimNode>>(links)
        .id((n) => n.id)
        .distance(165)
        .strength(0.3),
    )
    .force("charge", forceManyBody<SimNode>().strength(-180))
    .force("collide", forceCollide<SimNode>((n) => n.radius).iterations(3))
    .force("x", forceX<SimNode>((n) => n.anchorX).strength(0.025))
    .force("y", forceY<SimNode>((n) => n.anchorY).strength(0.025));
  const ticks = Math.ceil(Math.log(simulation.alphaMin()) / Math.log(1 - simulation.alphaDecay()));
  simulation.tick(ticks);

  const out: Positions = {};
  for (const node of sim) {
    const at = placedAt(positions, node.id);
    out[node.id] = at ? { x: at.x, y: at.y } : { x: node.x!, y: node.y! };
  }
  return out;
}
