// The time and size limits of a feed request, under a fake clock (the request itself is the
// page's fetch outside the shell; the harness suites cover the HTTP bridge).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, settle } from "../../test/fake-fetch";
import { feedRecord } from "../../test/feeds";
import { fetchFeed } from "./fetch-feed";
import type { FeedRepository } from "./feed-repository";

const feed = feedRecord({ id: "f", url: "https://example.com/feed.xml", failCount: 2 });

function fakeRepo() {
  return {
    updateFeed: vi.fn(async () => {}),
    insertItemsIgnore: vi.fn(async () => 0),
  } as unknown as FeedRepository & { updateFeed: ReturnType<typeof vi.fn> };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("fetchFeed limits", () => {
  it.each([
    ["an answer that never comes", "hang" as const],
    ["a body that arrives too late", { status: 200, body: "<rss/>", bodyDelayMs: 20_000 }],
  ])("gives up on %s after 15 s and records it", async (_name, step) => {
    const fake = installFakeFetch([step]);
    const repo = fakeRepo();
    const outcome = await settle(fetchFeed(feed, { repo, now: () => 42 }));
    expect(outcome).toEqual({
      ok: true,
      value: { outcome: "failed", added: 0, error: "Request timed out after 15 s" },
    });
    expect(fake.requests[0]!.signal?.aborted).toBe(true);
    expect(repo.updateFeed).toHaveBeenCalledWith("f", {
      lastFetchedAt: 42,
      lastError: "Request timed out after 15 s",
      failCount: 3,
    });
    expect(repo.insertItemsIgnore).not.toHaveBeenCalled();
  });

  it("stops reading a body over 10 MB", async () => {
    installFakeFetch([{ status: 200, body: "x".repeat(10 * 1024 * 1024 + 1) }]);
    const repo = fakeRepo();
    const outcome = await settle(fetchFeed(feed, { repo }));
    expect(outcome).toMatchObject({
      value: { outcome: "failed", error: "Feed too large: more than 10 MB" },
    });
    expect(repo.insertItemsIgnore).not.toHaveBeenCalled();
  });
});
