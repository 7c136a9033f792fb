// What the map says about itself instead of, or over, its drawing: while it reads or lays
// out, when nothing is left to show, when something failed, and when an output document
// cites nothing yet.
import { Button } from "@/components/ui/button";
import type { MapNode } from "./graph";
import type { Positions } from "./layout";
import type { MapLayout } from "./use-map-layout";

// The line over the drawing: why it is not ready, or why it is empty.
export function mapNotice({
  loading,
  busy,
  layoutError,
  alert,
  nodeCount,
  visible,
  positions,
  unconnectedOnly,
}: {
  loading: boolean;
  busy: boolean;
  layoutError: string | null;
  alert: string | null;
  nodeCount: number;
  visible: MapNode[];
  positions: Positions;
  unconnectedOnly: boolean;
}): { status: string | null; empty: string | null } {
  const status = loading ? "正在读取知识库…" : busy && !layoutError ? "正在计算地图位置…" : null;
  const empty =
    !loading && !busy && !alert && visible.every((n) => !positions[n.id])
      ? nodeCount === 0
        ? "知识库中还没有页面"
        : unconnectedOnly && visible.length === 0
          ? "所有页面都已有关联"
          : "当前类型筛选下没有结果"
      : null;
  return { status, empty };
}

// The drawing's frame, with the notice over it; an empty map of a non-empty graph offers to
// clear the filters.
export function MapFrame({
  notice,
  canClear,
  onClear,
  children,
}: {
  notice: { status: string | null; empty: string | null };
  canClear: boolean;
  onClear(): void;
  children: React.ReactNode;
}) {
  const { status, empty } = notice;
  return (
    <div className="relative min-h-0 flex-1 overflow-hidden rounded-md border bg-background">
      {children}
      {(status || empty) && (
        <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-2 text-sm text-muted-foreground">
          <span data-map-status="">{status ?? empty}</span>
          {empty && canClear && (
            <Button size="sm" variant="outline" className="pointer-events-auto" onClick={onClear}>
              清除筛选
            </Button>
          )}
        </div>
      )}
    </div>
  );
}

// An output document that cites nothing has no map yet: how to start one.
export function NoCitationsYet({ onBrowse }: { onBrowse(): void }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 rounded-md border bg-background p-4 text-center text-sm text-muted-foreground">
      <p>引用第一个知识页后，这里会显示它与本篇的关系图。</p>
      <p className="text-xs">可以链接页面，或把带出处的原文片段粘贴进正文。</p>
      <Button size="sm" variant="outline" onClick={onBrowse}>
        浏览知识库
      </Button>
    </div>
  );
}

// A failure of the graph's reading, the layout or a save; a failed layout can be retried.
export function MapAlert({ alert, layout }: { alert: string | null; layout: MapLayout }) {
  if (!alert) return null;
  return (
    <div role="alert" className="flex items-center gap-2 text-xs text-destructive">
      <span>{alert}</span>
      {layout.layoutError && alert === layout.layoutError && (
        <Button size="xs" variant="outline" onClick={layout.retry}>
          重试
        </Button>
      )}
    </div>
  );
}
