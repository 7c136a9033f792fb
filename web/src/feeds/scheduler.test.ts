// The background fetcher's rules: at most four fetches at once, never two runs at once, no
// ticks while the page is hidden, archiving after each run.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ARCHIVE_AGE_MS, createFeedScheduler } from "./scheduler";
import type { FeedRecord, FetchOutcome } from "./types";

const feeds = Array.from({ length: 10 }, (_, i) => ({ id: `f${i}`, url: `u${i}` }) as FeedRecord);
const NOW = 1_700_000_000_000;

function harness() {
  const waiting: (() => void)[] = [];
  let active = 0;
  let maxActive = 0;
  const repo = {
    listDueFeeds: vi.fn(async () => feeds),
    archiveOlderThan: vi.fn(async () => 0),
  };
  const fetchFeed = vi.fn(
    (feed: FeedRecord) =>
      new Promise<FetchOutcome>((resolve, reject) => {
        active++;
        maxActive = Math.max(maxActive, active);
        waiting.push(() => {
          active--;
          if (feed.id === "f3") reject(new Error("database is locked"));
          else resolve({ outcome: "updated", added: 1 });
        });
      }),
  );
  const scheduler = createFeedScheduler({ repo, fetchFeed, now: () => NOW });
  const finishOne = async () => {
    waiting.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { repo, fetchFeed, scheduler, finishOne, maxActive: () => maxActive, waiting };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("createFeedScheduler", () => {
  it("fetches four due feeds at a time, ignores a failing one, then archives", async () => {
    const h = harness();
    const run = h.scheduler.runOnce();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetchFeed).toHaveBeenCalledTimes(4);
    // A run asked for meanwhile returns at once without fetching.
    await h.scheduler.runOnce();
    expect(h.repo.listDueFeeds).toHaveBeenCalledTimes(1);
    await h.finishOne();
    expect(h.fetchFeed).toHaveBeenCalledTimes(5);
    while (h.waiting.length > 0) await h.finishOne();
    await run;
    expect(h.fetchFeed).toHaveBeenCalledTimes(10);
    expect(h.maxActive()).toBe(4);
    expect(h.repo.archiveOlderThan).toHaveBeenCalledWith(NOW - ARCHIVE_AGE_MS);
    // The running flag is cleared: the next run starts.
    void h.scheduler.runOnce();
    expect(h.repo.listDueFeeds).toHaveBeenCalledTimes(2);
  });

  it("runs at start and then every minute, but not while the page is hidden", async () => {
    const h = harness();
    h.repo.listDueFeeds.mockResolvedValue([]);
    let visibility: DocumentVisibilityState = "visible";
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
    h.scheduler.start();
    h.scheduler.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.repo.listDueFeeds).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.repo.listDueFeeds).toHaveBeenCalledTimes(2);
    visibility = "hidden";
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.repo.listDueFeeds).toHaveBeenCalledTimes(2);
    visibility = "visible";
    h.scheduler.stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.repo.listDueFeeds).toHaveBeenCalledTimes(2);
  });
});
