// The reading-time tracker of one open reader: active seconds per visit of a chapter (the
// chapter's row holds its latest visit) and per local day. A visit pauses while the page is
// hidden and stops after five minutes without a page turn, until the next one.
import { useCallback, useEffect, useRef } from "react";
import { useLatest } from "@/lib/use-latest";
import { logFailure } from "@/lib/log-failure";
import { hrefBasename } from "@/library/href-basename";
import { addDailyReadingSeconds, flushDailyReadingStats } from "./daily-reading-counter";
import { upsertChapterReadStatus } from "./reading-status-repository";

export const TICK_MS = 1000;
export const READ_AFTER_SECONDS = 30;
export const IDLE_LIMIT_MS = 300_000;

// Not retried: the chapter's next write replaces its row anyway.
const chapterFailed = logFailure("[reader]", "writing the chapter's reading state");

// A chapter is known by the last path segment of its href, as the retrieval side compares
// chapter references.
export const chapterKeyFromHref = hrefBasename;

interface TrackerState {
  chapterHref: string;
  accumulatedSeconds: number;
  isRunning: boolean;
  lastActiveAt: number;
}

const IDLE_STATE: TrackerState = {
  chapterHref: "",
  accumulatedSeconds: 0,
  isRunning: false,
  lastActiveAt: 0,
};

const pageHidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";

export function useReadingTime(
  chapterHref: string | null,
  bookId: string | null | undefined,
): { onLocationChange(): void } {
  const state = useRef<TrackerState>({ ...IDLE_STATE });
  const hidden = useRef(pageHidden());
  // The key of the chapter last entered; "" before the first.
  const lastKey = useRef("");
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const bookRef = useLatest(bookId);

  const writeChapterState = useCallback(
    (s: TrackerState, forceRead: boolean) => {
      const id = bookRef.current;
      if (!id || !s.chapterHref) return;
      void upsertChapterReadStatus({
        bookId: id,
        chapterHref: s.chapterHref,
        readSeconds: s.accumulatedSeconds,
        isRead: forceRead || s.accumulatedSeconds >= READ_AFTER_SECONDS,
        lastActiveAt: Date.now(),
      }).catch(chapterFailed);
    },
    [bookRef],
  );

  const stopTicking = useCallback(() => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  }, []);

  const startTicking = useCallback(() => {
    stopTicking();
    timer.current = setInterval(() => {
      const s = state.current;
      if (!s.isRunning || hidden.current) return;
      if (Date.now() - s.lastActiveAt > IDLE_LIMIT_MS) {
        s.isRunning = false;
        return;
      }
      s.accumulatedSeconds += 1;
      addDailyReadingSeconds(1);
      if (s.accumulatedSeconds === READ_AFTER_SECONDS) writeChapterState(s, true);
    }, TICK_MS);
  }, [stopTicking, writeChapterState]);

  // Entering a chapter ends the visit of the previous one.
  useEffect(() => {
    const key = chapterKeyFromHref(chapterHref);
    if (!key || key === lastKey.current) return;
    const previous = state.current;
    if (lastKey.current && previous.accumulatedSeconds > 0) writeChapterState(previous, false);
    lastKey.current = key;
    const now = Date.now();
    // Entering counts as read at once; leaving within 30 s of counted time takes that back.
    if (bookRef.current) {
      void upsertChapterReadStatus({
        bookId: bookRef.current,
        chapterHref: key,
        readSeconds: 0,
        isRead: true,
        lastActiveAt: now,
      }).catch(chapterFailed);
    }
    state.current = { chapterHref: key, accumulatedSeconds: 0, isRunning: true, lastActiveAt: now };
    startTicking();
  }, [chapterHref, startTicking, writeChapterState, bookRef]);

  useEffect(() => {
    const onVisibility = () => {
      if (pageHidden()) {
        hidden.current = true;
        void flushDailyReadingStats();
      } else {
        hidden.current = false;
        // A visit stopped for idleness resumes only at the next page turn.
        state.current.lastActiveAt = Date.now();
      }
    };
    document.addEventListener("visibilitychange", onVisibility);
    // A remount of the same reader (strict mode) carries on with the visit in progress.
    if (lastKey.current && timer.current === null) startTicking();
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      stopTicking();
      if (lastKey.current) writeChapterState(state.current, false);
      void flushDailyReadingStats();
    };
  }, [startTicking, stopTicking, writeChapterState]);

  const onLocationChange = useCallback(() => {
    const s = state.current;
    s.lastActiveAt = Date.now();
    if (!s.isRunning && !hidden.current && s.chapterHref) s.isRunning = true;
  }, []);

  return { onLocationChange };
}
