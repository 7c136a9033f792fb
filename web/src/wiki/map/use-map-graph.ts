// What the map looks up in its graph on every drawing: nodes by id, each node's neighbours,
// the pages not yet linked to any other, and the nodes marked as open or cited.
import { useMemo } from "react";
import { unconnectedPageIds, type KnowledgeGraph, type MapNode } from "./graph";
import { neighbourMap } from "./view";

export interface MapGraph {
  nodesById: Map<string, MapNode>;
  neighbours: Map<string, Set<string>>;
  unconnected: Set<string>;
  openIds: Set<string>;
  // On an output document's map: its own node and the pages it cites.
  citedIds: Set<string> | undefined;
}

export function useMapGraph(
  graph: KnowledgeGraph,
  centerId: string,
  openRels: readonly string[] | undefined,
  citedRels: Set<string> | undefined,
): MapGraph {
  const nodesById = useMemo(() => new Map(graph.nodes.map((n) => [n.id, n])), [graph]);
  const neighbours = useMemo(() => neighbourMap(graph), [graph]);
  const unconnected = useMemo(() => unconnectedPageIds(graph), [graph]);
  const openIds = useMemo(() => new Set((openRels ?? []).map((rel) => `page:${rel}`)), [openRels]);
  const citedIds = useMemo(
    () => citedRels && new Set([centerId, ...[...citedRels].map((rel) => `page:${rel}`)]),
    [citedRels, centerId],
  );
  return { nodesById, neighbours, unconnected, openIds, citedIds };
}
