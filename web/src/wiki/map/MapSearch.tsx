// The enlarged map's title search: the first twenty pages and books whose title holds the
// text, within the map's scope; Enter or a click picks one, Escape empties the field.
import { mapTypeLabel, type KnowledgeGraph, type MapNode } from "./graph";

export interface MapSearchProps {
  graph: KnowledgeGraph;
  scope?: Set<string>;
  search: string;
  onSearch(text: string): void;
  onPick(node: MapNode): void;
}

export function MapSearch({ graph, scope, search, onSearch, onPick }: MapSearchProps) {
  const query = search.trim().toLowerCase();
  const results =
    query === ""
      ? []
      : graph.nodes
          .filter((n) => (!scope || scope.has(n.id)) && n.title.toLowerCase().includes(query))
          .slice(0, 20);
  return (
    <div className="relative">
      <input
        role="combobox"
        aria-expanded={query !== ""}
        aria-label="搜索地图页面或书"
        placeholder="搜索标题，定位页面或书…"
        className="h-8 w-full rounded-md border px-2 text-sm"
        value={search}
        onChange={(e) => onSearch(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && query !== "") {
            e.stopPropagation();
            onSearch("");
          } else if (e.key === "Enter" && results[0]) onPick(results[0]);
        }}
      />
      {query !== "" && (
        <ul
          role="listbox"
          className="absolute z-10 mt-1 max-h-64 w-full overflow-auto rounded-md border bg-popover text-sm shadow"
        >
          {results.length === 0 ? (
            <li className="px-2 py-1 text-muted-foreground">没有匹配的页面或书</li>
          ) : (
            results.map((n) => (
              <li key={n.id} role="option" aria-selected={false}>
                <button
                  className="flex w-full justify-between px-2 py-1 text-left hover:bg-muted"
                  onClick={() => onPick(n)}
                >
                  <span>
                    {mapTypeLabel(n.type)} · {n.title}
                  </span>
                  <span className="text-xs text-muted-foreground">{n.page?.rel ?? n.bookId}</span>
                </button>
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}
