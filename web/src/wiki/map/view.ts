// The map's view arithmetic: the transform, fitting nodes into the canvas, the neighbourhood
// of a node, the visible nodes and the cut labels.
import type { KnowledgeGraph, MapNode, MapNodeType } from "./graph";
import type { Point, Positions } from "./layout";

export interface ViewTransform {
  x: number;
  y: number;
  scale: number;
}

export const MIN_SCALE = 0.15;
export const MAX_SCALE = 3;
export const LABEL_MIN_SCALE = 0.55;
const FIT_MARGIN = 48;

export const clampScale = (scale: number) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));

// The transform with its scale changed to `scale` (clamped), keeping `at` (canvas point) put.
export function zoomAbout(t: ViewTransform, scale: number, at: Point): ViewTransform {
  const next = clampScale(scale);
  const k = next / t.scale;
  return { scale: next, x: at.x - (at.x - t.x) * k, y: at.y - (at.y - t.y) * k };
}

export function fitTransform(
  ids: Iterable<string>,
  positions: Positions,
  width: number,
  height: number,
  centre?: Point,
): ViewTransform | null {
  if (width <= FIT_MARGIN || height <= FIT_MARGIN) return null;
  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  for (const id of ids) {
    const p = positions[id];
    if (!p) continue;
    left = Math.min(left, p.x - 48);
    right = Math.max(right, p.x + 48);
    top = Math.min(top, p.y - 20);
    bottom = Math.max(bottom, p.y + 20);
  }
  if (left === Infinity) return null;
  const c = centre ?? { x: (left + right) / 2, y: (top + bottom) / 2 };
  const scale = Math.min(
    1,
    (width - FIT_MARGIN) / (2 * Math.max(c.x - left, right - c.x)),
    (height - FIT_MARGIN) / (2 * Math.max(c.y - top, bottom - c.y)),
  );
  return { scale, x: width / 2 - c.x * scale, y: height / 2 - c.y * scale };
}

export function neighbourMap(graph: KnowledgeGraph): Map<string, Set<string>> {
  const map = new Map<string, Set<string>>();
  const add = (a: string, b: string) => {
    const set = map.get(a);
    if (set) set.add(b);
    else map.set(a, new Set([b]));
  };
  for (const e of graph.edges) {
    add(e.source, e.target);
    add(e.target, e.source);
  }
  return map;
}

// Books that any of `ids` points at with a "book" relation.
function booksOf(graph: KnowledgeGraph, ids: Set<string>): string[] {
  const out: string[] = [];
  for (const e of graph.edges)
    for (const r of e.relations) if (r.kind === "book" && ids.has(r.source)) out.push(r.target);
  return out;
}

// The node, its direct neighbours, and the books any of them rests on.
export function neighbourhood(graph: KnowledgeGraph, id: string): Set<string> {
  const set = new Set([id, ...(neighbourMap(graph).get(id) ?? [])]);
  for (const book of booksOf(graph, set)) set.add(book);
  return set;
}

export function visibleNodes(
  graph: KnowledgeGraph,
  types: Set<MapNodeType>,
  unconnectedOnly: boolean,
  unconnected: Set<string>,
  scope?: Set<string>,
): MapNode[] {
  let allowed: Set<string> | null = null;
  if (unconnectedOnly) {
    allowed = new Set(unconnected);
    for (const book of booksOf(graph, unconnected)) allowed.add(book);
  }
  return graph.nodes.filter(
    (n) => (!allowed || allowed.has(n.id)) && types.has(n.type) && (!scope || scope.has(n.id)),
  );
}

const LABEL_WIDTH = 84;

// The title cut to the box: a narrow character counts 7, a wide one 12.
export function cutLabel(title: string): string {
  const chars = [...title];
  let width = 0;
  for (const [i, char] of chars.entries()) {
    width += char.codePointAt(0)! < 256 ? 7 : 12;
    if (width > LABEL_WIDTH && i < chars.length - 1) return chars.slice(0, i).join("") + "…";
  }
  return title;
}
