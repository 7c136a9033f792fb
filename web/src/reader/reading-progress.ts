// How reading progress reaches a book's `reading_progress` row: every change arms a save
// 2 s later that replaces the one still waiting; a save still waiting when the reader
// closes is dropped. A failed write is not retried (the progress in memory then stays as it
// was); it is logged and shown, since the reading place would be lost.
import { useCallback, useEffect, useRef } from "react";
import { booksStore } from "@/library/books-store";
import type { LibraryBook, ReadingProgress } from "@/library/types";
import { useLatest } from "@/lib/use-latest";
import { logFailure } from "@/lib/log-failure";
import type { ReaderLocation } from "./types";

export const PROGRESS_SAVE_DELAY_MS = 2000;
export const PROGRESS_NOT_SAVED = "阅读进度未能保存";
// Also the transcript view's, whose progress follows its own rule.
export const progressFailed = logFailure(
  "[reader]",
  "saving the reading progress",
  PROGRESS_NOT_SAVED,
);

type SaveProgress = (bookId: string, progress: ReadingProgress) => Promise<void>;

// A percentage of a view other than EPUB as stored: near the end counts as finished, and a
// book once opened never reads as unstarted.
export function storedPercent(percent: number): number {
  return percent >= 95 ? 100 : Math.max(percent, 1);
}

function useDelayedSave() {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);
  const arm = useCallback(
    (save: () => void) => {
      cancel();
      timer.current = setTimeout(() => {
        timer.current = null;
        save();
      }, PROGRESS_SAVE_DELAY_MS);
    },
    [cancel],
  );
  useEffect(() => cancel, [cancel]);
  return arm;
}

// The progress rule of the PDF and article views (and any view but EPUB's). A first opening
// stores 1 % at once, so the book no longer reads as unstarted.
export function useReadingProgress(book: LibraryBook | undefined): {
  handleProgress(position: string, percent: number): void;
  initialPosition: string | null;
} {
  const arm = useDelayedSave();
  const bookId = book?.id;
  const applies = book !== undefined && book.format !== "epub";
  const openingSaved = useRef(false);

  useEffect(() => {
    if (!applies || openingSaved.current || !bookId) return;
    openingSaved.current = true;
    const current = booksStore.getState().books.find((b) => b.id === bookId)?.progress;
    if (current && current.progressPercent > 0) return;
    const record: ReadingProgress = { progressPercent: 1, lastReadAt: Date.now() };
    if (current?.cfiPosition !== undefined) record.cfiPosition = current.cfiPosition;
    booksStore.getState().saveProgress(bookId, record).catch(progressFailed);
  }, [applies, bookId]);

  const handleProgress = useCallback(
    (position: string, percent: number) => {
      if (!applies || !bookId) return;
      arm(() => {
        const record: ReadingProgress = {
          cfiPosition: position,
          progressPercent: storedPercent(percent),
          lastReadAt: Date.now(),
        };
        booksStore.getState().saveProgress(bookId, record).catch(progressFailed);
      });
    },
    [applies, bookId, arm],
  );

  return { handleProgress, initialPosition: book?.progress?.cfiPosition ?? null };
}

// The progress rule of the EPUB view: the location's percentage as it is (0 until the
// rendition has its locations), with the chapter label. While the percentage is not known
// yet the book's stored one is kept, so reopening a book and closing it early does not
// reset its progress to 0.
// It is a hook, known by this name, and called only at the top of useReaderController.
/* eslint-disable react-hooks/rules-of-hooks -- a hook under the name the reader knows it by */
export function epubProgressSaver(
  location: ReaderLocation | null,
  bookId: string | null | undefined,
  chapterLabel: string,
  saveProgress: SaveProgress,
  storedPercentage: number | undefined,
): void {
  const arm = useDelayedSave();
  const stored = useLatest(storedPercentage);
  const save = useLatest(saveProgress);

  useEffect(() => {
    if (!location || !bookId) return;
    arm(() => {
      const record: ReadingProgress = {
        progressPercent: location.percentageKnown ? location.percentage : (stored.current ?? 0),
        cfiPosition: location.cfi,
        lastReadAt: Date.now(),
      };
      if (chapterLabel) record.currentChapter = chapterLabel;
      save.current(bookId, record).catch(progressFailed);
    });
  }, [location, bookId, chapterLabel, arm, save, stored]);
}
/* eslint-enable react-hooks/rules-of-hooks */
