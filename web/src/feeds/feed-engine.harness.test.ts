// @vitest-environment jsdom
// The feed engine against the real SQL bridge and the real HTTP bridge, with the fake feed
// server on http://localhost:3001. (jsdom: the sanitiser needs a full DOM.)
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  FAKE_FEED_URL as WEB,
  paragraphFeed,
  startFakeFeedServer,
  type FakeFeedServer,
} from "../../../e2e/lib/fake-feed-server.mjs";
import { getDatabase } from "@/database";
import { discoverFeed, fetchFeedIcon } from "./discover";
import * as repo from "./feed-repository";
import { fetchFeed } from "./fetch-feed";
import { setRoutingInstance } from "./routing";
import { createFeedScheduler } from "./scheduler";
import type { FeedRecord } from "./types";

// The port may still be held by another suite's fake for a while.
const PORT_WAIT_MS = 120_000;
const DAY_MS = 24 * 60 * 60 * 1000;

let server: FakeFeedServer;

async function rows(sql: string, values: unknown[] = []): Promise<Record<string, unknown>[]> {
  return (await getDatabase()).select(sql, values);
}

async function feedRow(id: string): Promise<FeedRecord> {
  return repo.toFeed((await rows("SELECT * FROM feeds WHERE id = ?", [id]))[0]!);
}

function subscribe(url: string): Promise<FeedRecord> {
  return repo.insertFeed({ title: url, url: url.startsWith("rsshub:") ? url : WEB + url });
}

beforeAll(async () => {
  server = await startFakeFeedServer();
  await getDatabase();
}, PORT_WAIT_MS + 60_000);

afterAll(async () => {
  await server?.close();
});

beforeEach(async () => {
  server.reset();
  const db = await getDatabase();
  await db.execute("DELETE FROM feed_items");
  await db.execute("DELETE FROM feeds");
});

describe("fetchFeed", () => {
  it("keeps the 30 newest on a first fetch, then asks with its validators and adds what is missing", async () => {
    const feed = await subscribe("/rss50.xml");
    expect(await fetchFeed(feed)).toEqual({ outcome: "updated", added: 30 });
    const guids = await rows("SELECT guid FROM feed_items ORDER BY published_at DESC");
    expect(guids.map((r) => r.guid)).toEqual(Array.from({ length: 30 }, (_, i) => `e-${i}`));
    const fetched = await feedRow(feed.id);
    expect(fetched).toMatchObject({
      etag: '"v1"',
      lastModified: "Fri, 10 May 2024 13:00:00 GMT",
      lastError: null,
      failCount: 0,
    });

    expect(await fetchFeed(fetched)).toEqual({ outcome: "notModified", added: 0 });
    expect(server.requests[1]).toMatchObject({
      userAgent: "Vantle/1.0",
      ifNoneMatch: '"v1"',
      ifModifiedSince: "Fri, 10 May 2024 13:00:00 GMT",
    });
    expect(await rows("SELECT COUNT(*) AS n FROM feed_items")).toEqual([{ n: 30 }]);

    server.setFiftyVersion(2);
    expect(await fetchFeed(await feedRow(feed.id))).toEqual({ outcome: "updated", added: 20 });
    expect((await feedRow(feed.id)).etag).toBe('"v2"');
    expect(await rows("SELECT COUNT(*) AS n FROM feed_items")).toEqual([{ n: 50 }]);
  });

  it("counts failures until a full answer clears them; a 304 leaves them as they are", async () => {
    const feed = await subscribe("/status/500");
    for (let i = 0; i < 3; i++) await fetchFeed(await feedRow(feed.id));
    expect(await feedRow(feed.id)).toMatchObject({ failCount: 3, lastError: "HTTP 500" });

    await repo.updateFeed(feed.id, { url: `${WEB}/rss50.xml`, etag: '"v1"' });
    expect((await fetchFeed(await feedRow(feed.id))).outcome).toBe("notModified");
    expect(await feedRow(feed.id)).toMatchObject({ failCount: 3, lastError: "HTTP 500" });

    await repo.updateFeed(feed.id, { etag: null });
    expect((await fetchFeed(await feedRow(feed.id))).outcome).toBe("updated");
    expect(await feedRow(feed.id)).toMatchObject({ failCount: 0, lastError: null, etag: '"v1"' });
  });

  it("stores a messy feed once per identity, behind a redirect too", async () => {
    const feed = await subscribe("/moved");
    expect(await fetchFeed(feed)).toEqual({ outcome: "updated", added: 8 });
    const stored = await rows("SELECT title, link, summary FROM feed_items ORDER BY title");
    expect(stored.map((r) => r.title)).toEqual([
      "Emoji",
      "Long",
      "Markup & more",
      "Relative",
      "Same title",
      "Shared twice (1)",
      "Tom & Jerry’s Café <3",
      "（无标题）",
    ]);
    // Resolved against the address the feed came from, after the redirect.
    expect(stored.find((r) => r.title === "Relative")?.link).toBe(`${WEB}/post/10`);
    // The summary cut before the emoji went through the bridge intact.
    expect(stored.find((r) => r.title === "Emoji")?.summary).toBe("a".repeat(299) + "…");
    expect(await fetchFeed(await feedRow(feed.id))).toEqual({ outcome: "updated", added: 0 });
  });

  it.each([
    ["/atom.xml", ["First", "Second", "Third"]],
    ["/feed.json", ["J one", "J two"]],
    ["/rdf.xml", ["R one", "R two"]],
    // Encodings named only by the XML declaration, or only by the content type.
    ["/gbk.xml", ["条目一"]],
    ["/latin1.xml", ["Crème"]],
  ])("reads %s", async (path, titles) => {
    const feed = await subscribe(path);
    expect((await fetchFeed(feed)).outcome).toBe("updated");
    const stored = await rows("SELECT title FROM feed_items ORDER BY title");
    expect(stored.map((r) => r.title)).toEqual(titles);
  });

  it.each([
    ["an entity bomb", "/bomb.xml", "Invalid feed format: entity declarations are not allowed"],
    ["invalid XML", "/invalid.xml", "Invalid feed format"],
    ["text that is no feed", "/garbage", "Unrecognized feed format"],
    ["a redirect to a file", "/to-file", "URL scheme is not allowed: file:///etc/passwd"],
    ["a missing feed", "/status/404", "HTTP 404"],
  ])("records %s as a failure and stores nothing", async (_name, path, message) => {
    const feed = await subscribe(path);
    expect(await fetchFeed(feed)).toEqual({ outcome: "failed", added: 0, error: message });
    expect(await feedRow(feed.id)).toMatchObject({
      lastError: message,
      failCount: 1,
      etag: null,
      lastModified: null,
    });
    expect((await feedRow(feed.id)).lastFetchedAt).not.toBeNull();
    expect(await rows("SELECT COUNT(*) AS n FROM feed_items")).toEqual([{ n: 0 }]);
  });

  it("gives up on a feed that does not finish within 15 s", async () => {
    const feed = await subscribe("/slow");
    // The feed's body never ends: only the limit, on a fake clock, ends the request.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      let outcome: unknown = null;
      const fetching = fetchFeed(feed).then((o) => (outcome = o));
      while (server.requests.length === 0) await new Promise((r) => setImmediate(r));
      await vi.advanceTimersByTimeAsync(14_999);
      // The page's database calls are answered in order: a failure recorded before 15 s
      // would be in the row this read gets.
      expect((await feedRow(feed.id)).lastError).toBeNull();
      expect(outcome).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
      await fetching;
      expect(outcome).toMatchObject({ error: "Request timed out after 15 s" });
    } finally {
      vi.useRealTimers();
    }
    expect(server.requests.length).toBe(1);
  });

  it("fetches a route from the instance set on this device and keeps its address", async () => {
    setRoutingInstance(`${WEB}/rsshub/`);
    const feed = await subscribe("rsshub://github/issue/x");
    expect(await fetchFeed(feed)).toEqual({ outcome: "updated", added: 1 });
    expect(server.requests[0]!.path).toBe("/rsshub/github/issue/x");
    expect((await feedRow(feed.id)).url).toBe("rsshub://github/issue/x");
  });
});

describe("what a feed leaves undeclared", () => {
  const summary = (text: string) => {
    const line = text.replace(/\s+/g, " ").trim();
    return line.length > 300 ? line.slice(0, 300) + "…" : line;
  };

  // The encodings of feeds in the wild that name theirs nowhere.
  it.each([
    ["zh-hant", "BIG5"],
    ["ja", "EUC-JP"],
    ["ko", "EUC-KR"],
    ["zh-hans", "GB2312"],
    ["ru", "KOI8-R"],
    ["ja", "SHIFT_JIS"],
    ["th", "TIS-620"],
    ["he", "CP1255"],
  ])("reads a feed of %s paragraphs in %s by detecting its encoding", async (name, encoding) => {
    const feed = await subscribe(`/encoded/${name}/${encoding}.xml`);
    expect(await fetchFeed(feed)).toMatchObject({ outcome: "updated" });
    expect(
      await rows("SELECT title, summary FROM feed_items WHERE feed_id = ? ORDER BY rowid", [
        feed.id,
      ]),
    ).toEqual(
      paragraphFeed(name).entries.map((e) => ({ title: e.title, summary: summary(e.text) })),
    );
  });

  it("reads relative links against the feed's Content-Location and each xml:base", async () => {
    await fetchFeed(await subscribe("/located/feed.xml"));
    expect(await rows("SELECT guid, link FROM feed_items ORDER BY guid")).toEqual([
      { guid: "loc-1", link: `${WEB}/moved/here/archive/2024/one.html` },
      { guid: "loc-2", link: `${WEB}/moved/here/archive/two.html` },
    ]);
  });
});

describe("discovery and icons", () => {
  it.each([
    [
      "an alternate link in the page",
      "/site-atom/",
      { feedUrl: `${WEB}/atom.xml`, iconUrl: `${WEB}/icon.png` },
    ],
    [
      "the first discovery path that is a feed",
      "/site-plain/",
      { feedUrl: `${WEB}/rss.xml`, iconUrl: `${WEB}/favicon.ico` },
    ],
    ["the feed itself", "/feed.json", { feedUrl: `${WEB}/feed.json` }],
    [
      "a discovery path past an alternate link to a local file",
      "/site-hostile/",
      { feedUrl: `${WEB}/rss.xml`, iconUrl: `${WEB}/favicon.ico` },
    ],
  ])("finds %s", async (_name, path, found) => {
    expect(await discoverFeed(WEB + path)).toEqual(found);
  });

  it("finds nothing on a site without a feed, after trying every path from the root", async () => {
    server.setScenario("nofeed");
    expect(await discoverFeed(`${WEB}/nofeed/`)).toBeNull();
    expect(server.requests.map((r) => r.path)).toEqual([
      "/nofeed/",
      "/feed",
      "/rss.xml",
      "/atom.xml",
      "/index.xml",
      "/feed.xml",
    ]);
    expect(server.requests.every((r) => r.userAgent === "Vantle/1.0")).toBe(true);
  });

  it("skips an icon over 64 KiB for the site's favicon, and names the type of any icon", async () => {
    const favicon = await fetchFeedIcon(`${WEB}/big.png`, `${WEB}/site-big-icon/`);
    expect(favicon).toMatch(/^data:image\/x-icon;base64,iVBORw0KGgo/);
    expect(await fetchFeedIcon(`${WEB}/icon.png`)).toMatch(/^data:image\/png;base64,iVBORw0KGgo/);
    expect(await fetchFeedIcon(`${WEB}/icon.txt`)).toMatch(/^data:image\/x-icon;base64,/);
    expect(await fetchFeedIcon(`${WEB}/status/404`, `${WEB}/status/`)).toMatch(
      /^data:image\/x-icon/,
    );
    expect(await fetchFeedIcon(`${WEB}/none.png`)).toBeNull();
  });
});

describe("the scheduler", () => {
  it("fetches ten due feeds four at a time, skips those not due, and archives old unseen entries", async () => {
    const due = [];
    for (let i = 0; i < 10; i++) due.push(await subscribe(`/delayed/${i}.xml`));
    const recent = await subscribe("/rss.xml");
    await repo.updateFeed(recent.id, { lastFetchedAt: Date.now() - 59 * 60_000 });
    const old = Date.now() - 15 * DAY_MS;
    const db = await getDatabase();
    for (const [id, status] of [
      ["old-unseen", "unseen"],
      ["old-seen", "seen"],
      ["old-saved", "saved"],
      ["old-ignored", "ignored"],
    ])
      await db.execute(
        "INSERT INTO feed_items (id, feed_id, guid, title, fetched_at, status) VALUES (?, ?, ?, ?, ?, ?)",
        [id, recent.id, id, id, old, status],
      );

    const scheduler = createFeedScheduler({ repo: repo.feedRepository, fetchFeed });
    await scheduler.runOnce();
    expect(server.requests.map((r) => r.path).sort()).toEqual(
      due.map((f) => f.url.slice(WEB.length)).sort(),
    );
    expect(server.maxActive()).toBe(4);
    expect(
      await rows("SELECT id, status FROM feed_items WHERE id LIKE 'old-%' ORDER BY id"),
    ).toEqual([
      { id: "old-ignored", status: "ignored" },
      { id: "old-saved", status: "saved" },
      { id: "old-seen", status: "archived" },
      { id: "old-unseen", status: "archived" },
    ]);
  });
});
