// Where a transcript's recording plays from, kept per book: the start position taken once per
// view and restored once the media's length is known, seeks that play on from where they
// land, and the place saved as it plays and once more when the view goes.
import { useCallback, useEffect, useRef, useState } from "react";
import { booksStore } from "@/library/books-store";
import { logFailure } from "@/lib/log-failure";
import { progressFailed } from "./reading-progress";
import { getTranscriptPosition, saveTranscriptPosition } from "./transcript-repository";
import type { TranscriptBlocks } from "./use-transcript-blocks";
import type { TranscriptMedia } from "./use-transcript-media";

const SAVE_INTERVAL_MS = 3000;

export const POSITION_NOT_SAVED = "播放位置未能保存";
const positionFailed = logFailure("[reader]", "saving the playback position", POSITION_NOT_SAVED);

export interface PlaybackPosition {
  // For the media's metadata and duration events: restores the start once it can.
  restore(): void;
  seekTo(ms: number): void;
  onTimeUpdate(): void;
}

export function usePlaybackPosition(
  bookId: string,
  initialSeekMs: number | undefined,
  { source, mediaRef }: Pick<TranscriptMedia, "source" | "mediaRef">,
  { follow, jumpTo }: Pick<TranscriptBlocks, "follow" | "jumpTo">,
): PlaybackPosition {
  const [start, setStart] = useState<number | null>(null);
  const lastSaveAt = useRef<number | null>(null);
  const restored = useRef(false);

  useEffect(() => {
    let current = true;
    // An unreadable position is logged and the view starts at the start.
    void getTranscriptPosition(bookId)
      .catch((e: unknown) => {
        logFailure("[reader]", "reading the playback position")(e);
        return 0;
      })
      .then((saved) => {
        if (current)
          setStart(initialSeekMs !== undefined && initialSeekMs > 0 ? initialSeekMs : saved);
      });
    return () => {
      current = false;
    };
    // The start position is taken once per view.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bookId]);

  // Once both the media's length and the start position are known.
  const restore = useCallback(() => {
    const media = mediaRef.current;
    if (restored.current || start === null || !media || !Number.isFinite(media.duration)) return;
    restored.current = true;
    // A position in the last second would end playback at once; it starts over instead.
    if (start > 0 && start / 1000 < media.duration - 1) {
      media.currentTime = start / 1000;
      jumpTo(start);
    }
  }, [start, mediaRef, jumpTo]);
  useEffect(restore, [restore, source]);

  const seekTo = useCallback(
    (ms: number) => {
      const media = mediaRef.current;
      if (!media || !media.isConnected) return;
      media.currentTime = ms / 1000;
      // Playing is asked for once the seek landed: a play asked for while the media engine
      // still seeks can leave it waiting for data it already holds.
      // A play refused (a pause came first) leaves the media paused, as the user left it.
      const play = () => void media.play().catch(() => {});
      if (media.seeking) media.addEventListener("seeked", play, { once: true });
      else play();
    },
    [mediaRef],
  );

  const onTimeUpdate = useCallback(() => {
    const media = mediaRef.current;
    if (!media) return;
    const ms = media.currentTime * 1000;
    follow(ms);
    const now = Date.now();
    if (lastSaveAt.current !== null && now - lastSaveAt.current <= SAVE_INTERVAL_MS) return;
    lastSaveAt.current = now;
    saveTranscriptPosition(bookId, ms).catch(positionFailed);
    if (Number.isFinite(media.duration) && media.duration > 0)
      booksStore
        .getState()
        .saveProgress(bookId, {
          progressPercent: Math.round((media.currentTime / media.duration) * 100),
          lastReadAt: now,
        })
        .catch(progressFailed);
  }, [bookId, mediaRef, follow]);

  useEffect(
    () => () => {
      const media = mediaRef.current;
      if (media && media.currentTime > 0)
        saveTranscriptPosition(bookId, media.currentTime * 1000).catch(positionFailed);
    },
    [bookId, mediaRef],
  );

  return { restore, seekTo, onTimeUpdate };
}
