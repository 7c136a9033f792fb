// The canvas's view: its pan and zoom, its size, and the fits that frame a set of nodes. A
// reset frames the centre's neighbourhood once the layout is ready.
import { useState } from "react";
import type { KnowledgeGraph, MapNode } from "./graph";
import type { Point, Positions } from "./layout";
import { fitTransform, neighbourhood, type ViewTransform } from "./view";

const DEFAULT_SIZE = { width: 800, height: 480 };

export interface MapView {
  transform: ViewTransform;
  setTransform(t: ViewTransform): void;
  // The canvas was resized: the view keeps its middle in the middle.
  onSize(width: number, height: number): void;
  fitTo(ids: Iterable<string>, centre?: Point): void;
  // The node's neighbourhood framed around it.
  fitNeighbourhood(id: string): void;
  // The node moved to the middle, the zoom kept.
  centreOn(id: string): void;
}

export function useMapView(
  graph: KnowledgeGraph,
  nodesById: Map<string, MapNode>,
  positions: Positions,
  busy: boolean,
  centerId: string,
  reset: boolean,
): MapView {
  const [transform, setTransform] = useState<ViewTransform>({ x: 400, y: 240, scale: 1 });
  const [size, setSize] = useState(DEFAULT_SIZE);
  // Set on a reset; the fit waits until the layout is ready.
  const [pendingFit, setPendingFit] = useState<string | null>(centerId);
  if (reset) setPendingFit(centerId);

  const fitTo = (ids: Iterable<string>, centre?: Point) => {
    const t = fitTransform(ids, positions, size.width, size.height, centre);
    if (t) setTransform(t);
  };

  // The reset's fit, once the layout is ready (or the centre turned out to have no node).
  if (!busy && pendingFit !== null && (positions[pendingFit] || !nodesById.has(pendingFit))) {
    setPendingFit(null);
    const centre = positions[pendingFit];
    const t =
      centre &&
      fitTransform(neighbourhood(graph, pendingFit), positions, size.width, size.height, centre);
    if (t) setTransform(t);
  }

  const onSize = (width: number, height: number) => {
    const before = size;
    if (width === before.width && height === before.height) return;
    setSize({ width, height });
    setTransform((t) => ({
      ...t,
      x: t.x + (width - before.width) / 2,
      y: t.y + (height - before.height) / 2,
    }));
  };

  const fitNeighbourhood = (id: string) => {
    const centre = positions[id];
    if (centre) fitTo(neighbourhood(graph, id), centre);
  };

  const centreOn = (id: string) => {
    const p = positions[id];
    if (p)
      setTransform((t) => ({
        ...t,
        x: size.width / 2 - p.x * t.scale,
        y: size.height / 2 - p.y * t.scale,
      }));
  };

  return { transform, setTransform, onSize, fitTo, fitNeighbourhood, centreOn };
}
