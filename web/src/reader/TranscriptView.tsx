// A transcribed recording: the player above, the transcript below, following playback. A
// block click seeks there; the playback position is kept per book in the settings.
import { useImperativeHandle, useRef, type Ref } from "react";
import { booksStore } from "@/library/books-store";
import { useStore } from "@/lib/store";
import { SelectionBubbleHost } from "./SelectionBubbleHost";
import { TranscriptRows } from "./TranscriptRows";
import { usePlaybackPosition } from "./use-playback-position";
import { useTranscriptBlocks } from "./use-transcript-blocks";
import { useTranscriptBubble } from "./use-transcript-bubble";
import { useTranscriptMedia } from "./use-transcript-media";

export const MEDIA_MISSING_TEXT = "源文件不可用（可能已被移动或删除）——文本仍可阅读，但无法播放。";

export interface TranscriptViewHandle {
  seekTo(ms: number): void;
}

export interface TranscriptViewProps {
  bookId: string;
  initialSeekMs?: number;
  ref?: Ref<TranscriptViewHandle>;
}

export function TranscriptView({ bookId, initialSeekMs, ref }: TranscriptViewProps) {
  const book = useStore(booksStore, (s) => s.books.find((b) => b.id === bookId));
  const rootRef = useRef<HTMLDivElement | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const media = useTranscriptMedia(book?.mediaPath);
  const transcript = useTranscriptBlocks(bookId, media.mediaRef, listRef);
  const { restore, seekTo, onTimeUpdate } = usePlaybackPosition(
    bookId,
    initialSeekMs,
    media,
    transcript,
  );
  useImperativeHandle(ref, () => ({ seekTo }), [seekTo]);
  const bubble = useTranscriptBubble(book, rootRef);

  const { source } = media;
  const mediaProps = {
    ref: media.setMedia,
    src: source ?? undefined,
    controls: true,
    preload: "metadata",
    onLoadedMetadata: restore,
    onDurationChange: restore,
    onTimeUpdate,
    onError: media.onError,
  } as const;

  return (
    <div ref={rootRef} className="relative flex h-full flex-col">
      <div className="shrink-0 border-b border-border/50">
        {!media.playable ? (
          <p role="alert" className="bg-warning/10 px-6 py-3 text-sm text-warning">
            {MEDIA_MISSING_TEXT}
          </p>
        ) : source === undefined ? null : media.video ? (
          <video {...mediaProps} className="block max-h-[40vh] w-full bg-black" />
        ) : (
          <audio {...mediaProps} className="block w-full px-6 py-3" />
        )}
      </div>
      <div
        ref={listRef}
        className="min-h-0 flex-1 overflow-y-auto"
        onMouseUp={bubble.onMouseUp}
        onMouseDown={bubble.onMouseDown}
      >
        <TranscriptRows blocks={transcript.blocks} active={transcript.active} onSeek={seekTo} />
      </div>
      <SelectionBubbleHost vm={bubble.host} sizeElement={rootRef} />
    </div>
  );
}
