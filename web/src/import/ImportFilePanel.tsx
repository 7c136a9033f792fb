// The file tab of "添加内容": the area that opens the picker, and while a batch runs, which
// file of how many it is on, with a button that stops it after the current file.
import { FileUp, Loader2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Progress } from "@/components/ui/progress";
import type { BatchProgress } from "./use-import-runs";

const FORMAT_CHIPS = ["EPUB", "PDF", "TXT", "MP4", "MP3"];

export function ImportFilePanel({
  busy,
  progress,
  onChoose,
  onStop,
}: {
  busy: boolean;
  progress: BatchProgress | null;
  onChoose(): void;
  onStop(): void;
}) {
  return (
    <div role="tabpanel" className="flex flex-col gap-3">
      <button
        type="button"
        disabled={busy}
        onClick={onChoose}
        className="flex w-full flex-col items-center gap-3 rounded-xl border-2 border-dashed border-border px-4 py-8 transition-colors hover:border-primary/50 hover:bg-muted/40 disabled:pointer-events-none disabled:opacity-60"
      >
        <FileUp className="size-7 text-muted-foreground" />
        <span className="text-sm font-medium">点击选择文件</span>
        <span className="flex gap-1.5">
          {FORMAT_CHIPS.map((chip) => (
            <span
              key={chip}
              className="rounded bg-muted px-1.5 py-0.5 text-[10px] font-medium text-muted-foreground"
            >
              {chip}
            </span>
          ))}
        </span>
      </button>
      {busy && (
        <div role="status" className="flex flex-col gap-2 text-xs text-muted-foreground">
          <p className="flex items-center justify-center gap-2">
            <Loader2 className="size-3.5 shrink-0 animate-spin" />
            导入中…
            {progress && (
              <span className="min-w-0 truncate" data-import-progress>
                第 {progress.current} / {progress.total} 个：{progress.name}
              </span>
            )}
          </p>
          {progress && progress.total > 1 && (
            <>
              <Progress
                aria-label="导入进度"
                value={((progress.current - 1) / progress.total) * 100}
              />
              <Button
                variant="outline"
                size="sm"
                className="self-center"
                disabled={progress.stopping}
                onClick={onStop}
              >
                {progress.stopping ? "将在当前文件完成后停止" : "当前文件完成后停止"}
              </Button>
            </>
          )}
        </div>
      )}
    </div>
  );
}
