// The node the map is focused on, shown in its details; a reset focuses the centre again.
// Choosing a node elsewhere (a search result, a relation) makes it visible and brings it into
// view.
import { useState } from "react";
import type { MapNode } from "./graph";
import type { MapFilters } from "./use-map-filters";
import type { MapView } from "./use-map-view";

export interface MapSelection {
  // The focused node while the filters show it.
  focused: MapNode | null;
  focus(id: string): void;
  // Focus on a node chosen by name: its type shown, centred in the view.
  pick(node: MapNode): void;
  // Focus on a node with every filter cleared, its neighbourhood framed.
  showRelations(id: string): void;
}

export function useMapSelection(
  nodesById: Map<string, MapNode>,
  filters: MapFilters,
  view: MapView,
  centerId: string,
  reset: boolean,
): MapSelection {
  const [focusedId, setFocusedId] = useState<string | null>(centerId);
  if (reset) setFocusedId(centerId);
  const focused =
    focusedId !== null && filters.visibleIds.has(focusedId)
      ? (nodesById.get(focusedId) ?? null)
      : null;
  return {
    focused,
    focus: setFocusedId,
    pick: (node) => {
      filters.reveal(node.type);
      setFocusedId(node.id);
      view.centreOn(node.id);
    },
    showRelations: (id) => {
      filters.showAll();
      setFocusedId(id);
      view.fitNeighbourhood(id);
    },
  };
}
