// How a module sits in the page: on a line of its own or floated with text around it, and
// its width. A module floated from full width starts at half.
import type { ModuleAttrs, ModuleLayout } from "@/modules/module-attrs";

const LAYOUTS: [ModuleLayout, string][] = [
  ["block", "独占一行"],
  ["left", "靠左环绕"],
  ["right", "靠右环绕"],
];

export function ModuleLayoutControls({
  attrs,
  update,
}: {
  attrs: ModuleAttrs;
  update(next: Partial<ModuleAttrs>): void;
}) {
  return (
    <div className="mt-2 flex items-center gap-3" contentEditable={false}>
      <select
        aria-label="模块排版"
        value={attrs.layout}
        onChange={(e) => {
          const layout = e.target.value as ModuleLayout;
          update(layout !== "block" && attrs.width === 100 ? { layout, width: 50 } : { layout });
        }}
        className="rounded border border-input bg-background px-1 py-0.5"
      >
        {LAYOUTS.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      <input
        type="range"
        aria-label="模块宽度"
        min={25}
        max={100}
        step={5}
        value={attrs.width}
        onChange={(e) => update({ width: Number(e.target.value) })}
      />
      <span className="tabular-nums text-muted-foreground">{attrs.width}%</span>
    </div>
  );
}
