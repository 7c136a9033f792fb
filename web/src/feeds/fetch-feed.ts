// fetchFeed: one conditional request for one subscription, its new entries stored and the
// outcome recorded on the feed. A failed request never throws; a failing database write does.
import { errorText } from "@/lib/error-text";
import type { FetchImpl } from "@/lib/shell/fetch-body";
import { defaultFetch, fetchFeedText, isSuccess, type FetchedText } from "./feed-http";
import { feedRepository, type FeedRepository } from "./feed-repository";
import { parseFeed } from "./parse-feed";
import { resolveFeedUrl } from "./routing";
import type { FeedRecord, FetchOutcome, NormalisedItem } from "./types";

// How many entries a feed's first successful fetch keeps, newest first.
export const FIRST_FETCH_ITEMS = 30;

export interface FetchFeedOptions {
  fetchImpl?: FetchImpl;
  repo?: FeedRepository;
  now?: () => number;
}

function newest(items: NormalisedItem[], count: number): NormalisedItem[] {
  if (items.length <= count) return items;
  return [...items].sort((a, b) => (b.publishedAt ?? 0) - (a.publishedAt ?? 0)).slice(0, count);
}

// Repository failures are passed on, and logged, since nothing records them on the feed.
async function write<T>(what: string, feed: FeedRecord, op: () => Promise<T>): Promise<T> {
  try {
    return await op();
  } catch (e) {
    console.error(`[feeds] ${what} failed for ${feed.url}:`, errorText(e));
    throw e;
  }
}

export async function fetchFeed(
  feed: FeedRecord,
  { fetchImpl = defaultFetch, repo = feedRepository, now = Date.now }: FetchFeedOptions = {},
): Promise<FetchOutcome> {
  const headers: Record<string, string> = {};
  if (feed.etag) headers["If-None-Match"] = feed.etag;
  if (feed.lastModified) headers["If-Modified-Since"] = feed.lastModified;

  const fail = async (e: unknown): Promise<FetchOutcome> => {
    const error = errorText(e);
    await write("recording a failed fetch", feed, () =>
      repo.updateFeed(feed.id, {
        lastFetchedAt: now(),
        lastError: error,
        failCount: feed.failCount + 1,
      }),
    );
    return { outcome: "failed", added: 0, error };
  };

  let answer: FetchedText;
  try {
    answer = await fetchFeedText(resolveFeedUrl(feed.url), fetchImpl, headers);
  } catch (e) {
    return fail(e);
  }
  if (answer.status === 304) {
    await write("recording a not-modified answer", feed, () =>
      repo.updateFeed(feed.id, { lastFetchedAt: now() }),
    );
    return { outcome: "notModified", added: 0 };
  }
  let items: NormalisedItem[];
  try {
    if (!isSuccess(answer.status)) throw new Error(`HTTP ${answer.status}`);
    const parsed = parseFeed(answer.text, answer.base);
    items = feed.lastFetchedAt === null ? newest(parsed.items, FIRST_FETCH_ITEMS) : parsed.items;
  } catch (e) {
    return fail(e);
  }

  const added = await write("storing entries", feed, () => repo.insertItemsIgnore(feed.id, items));
  await write("recording a fetch", feed, () =>
    repo.updateFeed(feed.id, {
      // Absent headers clear the stored validators.
      etag: answer.headers.get("etag"),
      lastModified: answer.headers.get("last-modified"),
      lastFetchedAt: now(),
      lastError: null,
      failCount: 0,
    }),
  );
  return { outcome: "updated", added };
}
