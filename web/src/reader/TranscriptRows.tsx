// A transcript's blocks as rows under their speakers, the playing one marked; a block click
// (or its time) seeks there.
import { memo } from "react";
import { cn } from "@/lib/utils";
import { formatTimecode, type TranscriptBlock } from "./transcript-repository";

const TranscriptRow = memo(function TranscriptRow({
  block,
  index,
  active,
  speakerLabel,
  onSeek,
}: {
  block: TranscriptBlock;
  index: number;
  active: boolean;
  speakerLabel: string | null;
  onSeek(ms: number): void;
}) {
  return (
    <div data-block-index={index}>
      {speakerLabel && (
        <div className="mt-5 mb-1 text-xs font-medium text-muted-foreground">{speakerLabel}</div>
      )}
      <div
        data-active={active || undefined}
        className={cn(
          "group cursor-pointer rounded-md px-3 py-2 outline-warning/0 transition-colors hover:bg-muted/60",
          active && "bg-warning/10 outline-1 outline-warning/50 hover:bg-warning/15",
        )}
        onClick={() => {
          // Ending a text selection is not a request to jump.
          const selection = window.getSelection();
          if (selection && !selection.isCollapsed && selection.toString().trim()) return;
          onSeek(block.startMs);
        }}
      >
        <button
          type="button"
          title="跳到这一刻"
          className="mb-1 font-mono text-xs text-muted-foreground tabular-nums hover:text-foreground"
          onClick={(event) => {
            event.stopPropagation();
            onSeek(block.startMs);
          }}
        >
          {formatTimecode(block.startMs)}
        </button>
        <p className="font-serif text-[16.5px] leading-[1.95] whitespace-pre-wrap">{block.text}</p>
      </div>
    </div>
  );
});

// Blocks null while they load.
export function TranscriptRows({
  blocks,
  active,
  onSeek,
}: {
  blocks: TranscriptBlock[] | null;
  active: number;
  onSeek(ms: number): void;
}) {
  if (blocks === null)
    return <p className="p-8 text-center text-sm text-muted-foreground">加载中…</p>;
  if (blocks.length === 0)
    return (
      <p className="p-8 text-center text-sm text-muted-foreground">
        转写尚未完成，完成后即可在此阅读。
      </p>
    );
  return (
    <div className="mx-auto flex max-w-[680px] flex-col gap-1 px-6 py-6">
      {blocks.map((block, i) => (
        <TranscriptRow
          key={block.segIdxStart}
          block={block}
          index={i}
          active={i === active}
          speakerLabel={
            block.speakerId !== null && (i === 0 || blocks[i - 1]?.speakerId !== block.speakerId)
              ? `说话人 ${block.speakerId + 1}`
              : null
          }
          onSeek={onSeek}
        />
      ))}
    </div>
  );
}
