// The background fetcher: every tick while the page is visible it fetches the due feeds, a
// few at a time, and then archives old entries. Runs never overlap; a run asked for while
// one is going returns at once.
import pLimit from "p-limit";
import { errorText } from "@/lib/error-text";
import type { FeedRepository } from "./feed-repository";
import type { FeedRecord, FetchOutcome } from "./types";

export const TICK_MS = 60_000;
export const FETCH_CONCURRENCY = 4;
// Unseen and seen entries older than this, by fetch time, leave the inbox.
export const ARCHIVE_AGE_MS = 336 * 60 * 60 * 1000;

export interface FeedScheduler {
  runOnce(): Promise<void>;
  start(): void;
  stop(): void;
}

export interface FeedSchedulerOptions {
  repo: Pick<FeedRepository, "listDueFeeds" | "archiveOlderThan">;
  fetchFeed(feed: FeedRecord): Promise<FetchOutcome>;
  now?: () => number;
  concurrency?: number;
  tickMs?: number;
}

function pageVisible(): boolean {
  return typeof document === "undefined" || document.visibilityState === "visible";
}

export function createFeedScheduler({
  repo,
  fetchFeed,
  now = Date.now,
  concurrency = FETCH_CONCURRENCY,
  tickMs = TICK_MS,
}: FeedSchedulerOptions): FeedScheduler {
  let running = false;
  let started = false;
  let timer: ReturnType<typeof setInterval> | undefined;

  async function runOnce(): Promise<void> {
    if (running) return;
    running = true;
    try {
      const due = await repo.listDueFeeds(now());
      const limit = pLimit(concurrency);
      await Promise.all(
        due.map((feed) =>
          limit(() =>
            fetchFeed(feed).catch((e) => {
              // Recorded nowhere else: the feed is simply due again at the next tick.
              console.error(`[feeds] fetch of ${feed.url} failed:`, errorText(e));
            }),
          ),
        ),
      );
      await repo.archiveOlderThan(now() - ARCHIVE_AGE_MS);
    } finally {
      running = false;
    }
  }

  const background = () =>
    runOnce().catch((e) => console.error("[feeds] scheduled run failed:", errorText(e)));

  return {
    runOnce,
    start() {
      if (started) return;
      started = true;
      void background();
      timer = setInterval(() => {
        if (pageVisible()) void background();
      }, tickMs);
    },
    stop() {
      clearInterval(timer);
      timer = undefined;
    },
  };
}
