// The enlarged map's filters: one box per node type and "只看未接入", which says how many
// pages it leaves.
import { MAP_NODE_TYPES, mapTypeLabel, type MapNodeType } from "./graph";

export interface MapFilterBarProps {
  types: Set<MapNodeType>;
  onType(type: MapNodeType, shown: boolean): void;
  unconnectedOnly: boolean;
  onUnconnectedOnly(on: boolean): void;
  shownPages: number;
}

export function MapFilterBar({
  types,
  onType,
  unconnectedOnly,
  onUnconnectedOnly,
  shownPages,
}: MapFilterBarProps) {
  return (
    <div className="flex flex-wrap items-center gap-3 text-xs">
      {MAP_NODE_TYPES.map((type) => (
        <label key={type} className="flex items-center gap-1">
          <input
            type="checkbox"
            checked={types.has(type)}
            onChange={(e) => onType(type, e.target.checked)}
          />
          {mapTypeLabel(type)}
        </label>
      ))}
      <label className="flex items-center gap-1">
        <input
          type="checkbox"
          checked={unconnectedOnly}
          onChange={(e) => onUnconnectedOnly(e.target.checked)}
        />
        只看未接入
      </label>
      {unconnectedOnly && <span>{shownPages} 个页面</span>}
    </div>
  );
}
