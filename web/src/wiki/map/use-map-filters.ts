// The map's filters, which the enlarged map sets: the node types shown, "只看未接入" and the
// title search, with the nodes they and the map's scope leave visible. A reset shows
// everything again.
import { useMemo, useState } from "react";
import { MAP_NODE_TYPES, type KnowledgeGraph, type MapNode, type MapNodeType } from "./graph";
import { visibleNodes } from "./view";

const allTypes = () => new Set<MapNodeType>(MAP_NODE_TYPES);

export interface MapFilters {
  types: Set<MapNodeType>;
  unconnectedOnly: boolean;
  search: string;
  visible: MapNode[];
  visibleIds: Set<string>;
  setType(type: MapNodeType, shown: boolean): void;
  setUnconnectedOnly(on: boolean): void;
  setSearch(text: string): void;
  // The nodes "只看未接入" shows under the current types.
  unconnectedNodes(): MapNode[];
  // Every type shown and every page, the search kept.
  clear(): void;
  // Every type shown and every page, the search emptied.
  showAll(): void;
  // The node's type shown too, every page, the search emptied.
  reveal(type: MapNodeType): void;
}

export function useMapFilters(
  graph: KnowledgeGraph,
  unconnected: Set<string>,
  scope: Set<string> | undefined,
  reset: boolean,
): MapFilters {
  const [types, setTypes] = useState(allTypes);
  const [unconnectedOnly, setUnconnectedOnly] = useState(false);
  const [search, setSearch] = useState("");
  if (reset) {
    setTypes(allTypes());
    setUnconnectedOnly(false);
    setSearch("");
  }

  const visible = useMemo(
    () => visibleNodes(graph, types, unconnectedOnly, unconnected, scope),
    [graph, types, unconnectedOnly, unconnected, scope],
  );
  const visibleIds = useMemo(() => new Set(visible.map((n) => n.id)), [visible]);

  const clear = () => {
    setTypes(allTypes());
    setUnconnectedOnly(false);
  };
  return {
    types,
    unconnectedOnly,
    search,
    visible,
    visibleIds,
    setType: (type, shown) =>
      setTypes((t) => {
        const next = new Set(t);
        if (shown) next.add(type);
        else next.delete(type);
        return next;
      }),
    setUnconnectedOnly,
    setSearch,
    unconnectedNodes: () => visibleNodes(graph, types, true, unconnected, scope),
    clear,
    showAll: () => {
      clear();
      setSearch("");
    },
    reveal: (type) => {
      setTypes((t) => new Set(t).add(type));
      setUnconnectedOnly(false);
      setSearch("");
    },
  };
}
