// The review state of the open page: never reviewed, changes waiting, or its label.
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import type { ReviewState } from "./review-diff";

// Each review state's label and dot colour; the topics board draws the same dot.
export const reviewStateLabels: Record<ReviewState, { label: string; dot: string }> = {
  never: { label: "从未审查", dot: "bg-muted-foreground/50" },
  dirty: { label: "有未审查改动", dot: "bg-warning" },
  clean: { label: "已审查", dot: "bg-success" },
};

function StateDot({ state }: { state: ReviewState }) {
  return (
    <span
      role="img"
      aria-label={reviewStateLabels[state].label}
      title={reviewStateLabels[state].label}
      className={cn("inline-block size-2 shrink-0 rounded-full", reviewStateLabels[state].dot)}
    />
  );
}

export function NeverReviewedBar({ busy, onMarkSeen }: { busy: boolean; onMarkSeen(): void }) {
  return (
    <div className="flex items-center gap-2 rounded-md bg-muted px-3 py-2 text-sm">
      <StateDot state="never" />
      <span className="flex-1">此页从未审查</span>
      <Button size="sm" variant="outline" disabled={busy} onClick={onMarkSeen}>
        我看过了
      </Button>
    </div>
  );
}

export function ReviewBar({
  count,
  open,
  onToggle,
  busy,
  onAcceptAll,
}: {
  count: number;
  open: boolean;
  onToggle(): void;
  busy: boolean;
  onAcceptAll(): void;
}) {
  return (
    <div className="flex items-center gap-2 rounded-md bg-warning/10 px-3 py-2 text-sm">
      <StateDot state="dirty" />
      <span className="flex-1">有 {count} 条未审查改动 · 审查完才能编辑</span>
      <Button
        size="sm"
        variant="outline"
        title="全部当作已审查，磁盘内容一个字不动"
        disabled={busy}
        onClick={onAcceptAll}
      >
        全部保留
      </Button>
      <Button size="sm" variant="ghost" onClick={onToggle}>
        {open ? "收起批注" : "展开批注"}
      </Button>
    </div>
  );
}

export function ReviewStateLabel({ state, remaining }: { state: ReviewState; remaining?: number }) {
  const text =
    state === "dirty" && remaining !== undefined && remaining > 0
      ? `有未审查改动 · 还剩 ${remaining} 条`
      : reviewStateLabels[state].label;
  return (
    <span className="inline-flex items-center gap-1.5 text-xs text-muted-foreground">
      <StateDot state={state} />
      {text}
    </span>
  );
}
