// A transcript book's transcription as the shelf card and the book space show it: the
// running label and percentage, or the last run's error with a retry, or, for a book left
// without a transcript (a reload forgets a failed run's error), the same retry. A library's
// text in an error is said as a sentence (the store logged the text itself).
import { AlertCircle, KeyRound, RotateCw } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Progress } from "@/components/ui/progress";
import { openKeySettings } from "@/ai/key-settings";
import { failureNeedsKey, failureSentence } from "@/lib/failure-sentence";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { booksStore } from "./books-store";
import type { LibraryBook } from "./types";

export function TranscriptionStatus({
  book,
  compact = false,
  className,
}: {
  book: LibraryBook;
  // The shelf card's narrow form: the error cut to two lines (all of it on hover).
  compact?: boolean;
  className?: string;
}) {
  const id = book.id;
  const progress = useStore(booksStore, (s) => s.transcribeProgress.get(id));
  const running = useStore(booksStore, (s) => s.transcribingIds.has(id));
  const error = useStore(booksStore, (s) => s.transcribeErrors.get(id));
  if (book.format !== "transcript" || book.transcriptReady === true) return null;
  const retry = () => void booksStore.getState().retryTranscription(id);

  if (running) {
    const percent = Math.round(progress?.percent ?? 0);
    return (
      <div
        role="status"
        aria-label="转写进度"
        className={cn("flex flex-col gap-1 text-xs", className)}
      >
        <span className="flex justify-between gap-2 text-muted-foreground">
          <span className="truncate">{progress?.label ?? "准备中…"}</span>
          <span className="tabular-nums">{percent}%</span>
        </span>
        <Progress value={percent} aria-label="转写进度条" />
      </div>
    );
  }
  return (
    <div className={cn("flex flex-col gap-1.5 text-xs", className)}>
      <p
        role={error ? "alert" : undefined}
        title={error}
        className={cn(
          "break-all",
          error ? "text-destructive" : "text-muted-foreground",
          compact && "line-clamp-2 text-[11px]",
        )}
      >
        {error && <AlertCircle className="mr-1 inline size-3.5 align-[-3px]" />}
        {error ? (failureSentence(error) ?? error) : "尚未转写完成"}
      </p>
      <span className="flex flex-wrap gap-1.5">
        <Button
          size="sm"
          variant="outline"
          className="h-6 px-2 text-xs"
          aria-label={`重试转写：${book.title}`}
          onClick={retry}
        >
          <RotateCw className="size-3" />
          重试
        </Button>
        {error && failureNeedsKey(error) && (
          <Button
            size="sm"
            variant="outline"
            className="h-6 px-2 text-xs"
            onClick={openKeySettings}
          >
            <KeyRound className="size-3" />
            去设置
          </Button>
        )}
      </span>
    </div>
  );
}
