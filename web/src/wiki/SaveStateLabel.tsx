// The save state shown next to every editor of a page.
import { cn } from "@/lib/utils";
import { SAVE_STATE_LABELS } from "./page-save";
import type { SaveState } from "./review/autosave";

export function SaveStateLabel({ state }: { state: SaveState }) {
  return (
    <span
      className={cn(
        "shrink-0 text-xs",
        state === "error" ? "text-danger" : "text-muted-foreground",
      )}
      title="自动保存：停笔即落盘，稍后记入 git"
      data-save-state={state}
    >
      {SAVE_STATE_LABELS[state]}
    </span>
  );
}
