// @vitest-environment jsdom
// The feed store against the real bridges and the fake feed server: subscriptions, OPML
// files, status moves, full text and saving entries into the library.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  FAKE_FEED_URL as WEB,
  startFakeFeedServer,
  type FakeFeedServer,
} from "../../../e2e/lib/fake-feed-server.mjs";
import { setSourceHosts } from "@/config/source-hosts";
import { getDatabase } from "@/database";
import { booksStore } from "@/library/books-store";
import { importBook } from "@/import/import-book";
import { emptyLibrary } from "../../test/library-db";
import * as repo from "./feed-repository";
import { feedStore, feedsWithUnseen, itemsOfSelection } from "./feed-store";
import { buildOpml } from "./opml";
import { exportSubscriptions, importSubscriptions } from "./opml-files";
import { setRoutingInstance } from "./routing";
import type { FeedRecord, NormalisedItem } from "./types";

// The dialogs answer what the test queued; files are the test's own temporary files.
const dialog = vi.hoisted(() => ({ answers: [] as (string | null)[], shown: [] as unknown[] }));
vi.mock("@/lib/shell/dialog", () => ({
  open: async (options: unknown) => (dialog.shown.push(options), dialog.answers.shift() ?? null),
  save: async (options: unknown) => (dialog.shown.push(options), dialog.answers.shift() ?? null),
}));
vi.mock("@/lib/shell/fs", async () => {
  const fs = await import("node:fs");
  return {
    readFile: async (p: string) => new Uint8Array(fs.readFileSync(p)),
    writeTextFile: async (p: string, text: string) => fs.writeFileSync(p, text),
  };
});

const PORT_WAIT_MS = 120_000;
const store = () => feedStore.getState();

let server: FakeFeedServer;
let folder: string;

async function rows(sql: string, values: unknown[] = []): Promise<Record<string, unknown>[]> {
  return (await getDatabase()).select(sql, values);
}

function entry(guid: string, fields: Partial<NormalisedItem> = {}): NormalisedItem {
  return {
    guid,
    title: guid,
    link: null,
    summary: null,
    contentHtml: null,
    publishedAt: null,
    ...fields,
  };
}

// A subscription that is not due, holding the given entries, loaded into the store.
async function feedWith(title: string, entries: NormalisedItem[]): Promise<FeedRecord> {
  const feed = await repo.insertFeed({ title, url: `${WEB}/rsshub/${title}` });
  await repo.updateFeed(feed.id, { lastFetchedAt: Date.now() });
  await repo.insertItemsIgnore(feed.id, entries);
  await Promise.all([store().loadFeeds(), store().loadItems(), store().refreshUnseenToday()]);
  return feed;
}

const itemByGuid = (guid: string) => store().items.find((i) => i.guid === guid)!;

beforeAll(async () => {
  server = await startFakeFeedServer();
  folder = mkdtempSync(path.join(tmpdir(), "vantle-opml-"));
  await getDatabase();
  // The page's scheduler, as the shell starts it; its minute ticks never come here, and its
  // first run (with nothing due) is over before the tests begin.
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  const archived = vi.spyOn(repo.feedRepository, "archiveOlderThan");
  await store().init();
  vi.useRealTimers();
  await vi.waitFor(() => expect(archived).toHaveBeenCalled(), { timeout: 10_000 });
  archived.mockRestore();
}, PORT_WAIT_MS + 60_000);

afterAll(async () => {
  setSourceHosts(null);
  rmSync(folder, { recursive: true, force: true });
  await server?.close();
});

beforeEach(async () => {
  server.reset();
  dialog.answers.length = 0;
  dialog.shown.length = 0;
  vi.restoreAllMocks();
  vi.spyOn(console, "info").mockImplementation(() => {});
  const db = await emptyLibrary();
  await db.execute("DELETE FROM feed_items");
  await db.execute("DELETE FROM feeds");
  feedStore.setState({ feeds: [], items: [], selectedFeedId: null, unseenTodayCount: 0 });
});

describe("subscriptions", () => {
  it("adds a site through discovery with its title, entries and icon", async () => {
    const feed = await store().addFeed(`${WEB}/site-atom/`);
    expect(feed).toMatchObject({
      title: "Atom & Site",
      url: `${WEB}/atom.xml`,
      siteUrl: `${WEB}/site-atom/`,
      failCount: 0,
    });
    expect(feed.lastFetchedAt).not.toBeNull();
    expect(
      store()
        .items.map((i) => i.title)
        .sort(),
    ).toEqual(["First", "Second", "Third"]);
    expect(store().unseenTodayCount).toBe(3);
    await vi.waitFor(
      () => expect(store().feeds[0]?.iconDataUrl).toMatch(/^data:image\/png;base64,/),
      { timeout: 10_000 },
    );
    expect((await rows("SELECT icon_data_url FROM feeds"))[0]!.icon_data_url).toBe(
      store().feeds[0]!.iconDataUrl,
    );
    // The same address again is refused by the database.
    await expect(store().addFeed(`${WEB}/atom.xml`)).rejects.toThrow(/UNIQUE constraint failed/);
  });

  it("adds nothing for a site without a feed or a route that cannot be fetched", async () => {
    server.setScenario("nofeed");
    await expect(store().addFeed(`${WEB}/nofeed/`)).rejects.toThrow(
      "这个网站没有公开订阅源（RSS/Atom）。可以直接粘贴 feed 地址、rsshub:// 路由或第三方镜像地址",
    );
    setRoutingInstance(`${WEB}/rsshub`);
    await expect(store().addFeed("rsshub://bad")).rejects.toThrow(
      "这个 RSSHub 路由拉不动：Unrecognized feed format",
    );
    expect(await rows("SELECT COUNT(*) AS n FROM feeds")).toEqual([{ n: 0 }]);

    const route = await store().addFeed("rsshub://github/x");
    expect(route).toMatchObject({ title: "Route github/x", url: "rsshub://github/x" });
    // Its icon is fetched in the background: waited for, so its request does not land in
    // the next test's log.
    await vi.waitFor(() => expect(store().feeds[0]?.iconDataUrl).toMatch(/^data:image\//));
  });

  it("imports a list once per address and fetches only what it added", async () => {
    const entries = [
      { title: "Quirks", url: `${WEB}/rss.xml` },
      { title: "Quirks again", url: `${WEB}/rss.xml` },
    ];
    expect(await store().importFeeds(entries)).toBe(1);
    expect(server.requests.map((r) => r.path)).toEqual(["/rss.xml"]);
    expect(store().items).toHaveLength(8);
    server.reset();
    expect(await store().importFeeds(entries)).toBe(0);
    expect(server.requests).toEqual([]);
  });

  it("deletes a feed with its entries and forgets it as the selection", async () => {
    const feed = await feedWith("gone", [entry("a")]);
    store().selectFeed(feed.id);
    await store().deleteFeed(feed.id);
    expect(store()).toMatchObject({
      selectedFeedId: null,
      feeds: [],
      items: [],
      unseenTodayCount: 0,
    });
  });
});

describe("OPML files", () => {
  it("exports the feeds to the chosen file and imports them back", async () => {
    await feedWith("one", []);
    await feedWith("two", []);
    const file = path.join(folder, "out.opml");
    dialog.answers.push(file);
    expect(await exportSubscriptions()).toBe(true);
    expect(dialog.shown[0]).toEqual({
      defaultPath: "岚笺订阅源.opml",
      filters: [{ name: "OPML", extensions: ["opml"] }],
    });
    const text = readFileSync(file, "utf8");
    expect(text.replace(/<dateCreated>.*<\/dateCreated>/, "")).toBe(
      buildOpml(store().feeds).replace(/<dateCreated>.*<\/dateCreated>/, ""),
    );

    dialog.answers.push(file);
    expect(await importSubscriptions()).toEqual({ status: "imported", added: 0 });
    const other = path.join(folder, "other.opml");
    writeFileSync(
      other,
      `<opml version="2.0"><body><outline text="Group"><outline text="J" xmlUrl="${WEB}/feed.json"/></outline></body></opml>`,
    );
    dialog.answers.push(other);
    expect(await importSubscriptions()).toEqual({ status: "imported", added: 1 });
    expect(dialog.shown[2]).toEqual({
      multiple: false,
      filters: [{ name: "OPML", extensions: ["opml", "xml"] }],
    });
    writeFileSync(other, `<opml version="2.0"><body><outline text="Only a group"/></body></opml>`);
    dialog.answers.push(other);
    expect(await importSubscriptions()).toEqual({ status: "empty" });
    expect(await importSubscriptions()).toEqual({ status: "cancelled" });
    expect(await exportSubscriptions()).toBe(false);
  });
});

describe("the inbox", () => {
  it("marks the selected feed's entries seen and counts today's unseen ones", async () => {
    const a = await feedWith("a", [entry("a1"), entry("a2")]);
    const b = await feedWith("b", [entry("b1")]);
    expect(store().unseenTodayCount).toBe(3);
    expect(feedsWithUnseen(store())).toEqual(new Set([a.id, b.id]));
    store().selectFeed(a.id);
    expect(
      itemsOfSelection(store())
        .map((i) => i.guid)
        .sort(),
    ).toEqual(["a1", "a2"]);
    await store().markAllSeen();
    expect(store().unseenTodayCount).toBe(1);
    expect(itemByGuid("b1").status).toBe("unseen");
    expect(await rows("SELECT guid FROM feed_items WHERE status = 'seen' ORDER BY guid")).toEqual([
      { guid: "a1" },
      { guid: "a2" },
    ]);
    await store().ignore(itemByGuid("b1").id);
    expect(feedsWithUnseen(store())).toEqual(new Set());
  });

  it("fetches an entry's full text once however often it is asked", async () => {
    await feedWith("f", [
      entry("t", { link: `${WEB}/article/1.html` }),
      entry("local", { link: "/etc/hosts" }),
    ]);
    const id = itemByGuid("t").id;
    await Promise.all([store().ensureContent(id), store().ensureContent(id)]);
    expect(server.requests.filter((r) => r.path === "/article/1.html")).toHaveLength(1);
    expect(itemByGuid("t").contentHtml).toContain("The harbour lights come on one by one");
    expect(
      (await rows("SELECT content_html FROM feed_items WHERE id = ?", [id]))[0]!.content_html,
    ).toBe(itemByGuid("t").contentHtml);
    // A link that is no web address is never fetched or read.
    await store().ensureContent(itemByGuid("local").id);
    expect(itemByGuid("local").contentHtml).toBeNull();
  });

  it("reloads what changed in the database and keeps the unchanged entries as they were", async () => {
    const feed = await feedWith("r", [
      entry("r1", { publishedAt: 3000 }),
      entry("r2", { publishedAt: 2000 }),
      entry("r3", { publishedAt: 1000 }),
    ]);
    const before = store().items;
    await store().loadItems();
    expect(store().items).toBe(before);

    const db = await getDatabase();
    await db.execute("UPDATE feed_items SET status = 'seen', title = 'R2 again' WHERE guid = 'r2'");
    await db.execute("DELETE FROM feed_items WHERE guid = 'r3'");
    await repo.insertItemsIgnore(feed.id, [entry("r4", { publishedAt: 4000 })]);
    await store().loadItems();
    const after = store().items;
    expect(after.map((i) => [i.guid, i.title, i.status])).toEqual([
      ["r4", "r4", "unseen"],
      ["r1", "r1", "unseen"],
      ["r2", "R2 again", "seen"],
    ]);
    expect(after[1]).toBe(before[0]);
    expect(after[2]).not.toBe(before[1]);
  });
});

describe("saving an entry", () => {
  it("imports an entry with content once, as an article of its feed", async () => {
    const feed = await feedWith("Harbour", [
      entry("c", {
        title: "With content",
        link: `${WEB}/c/1`,
        contentHtml: "<p>Body</p>",
        publishedAt: 5,
      }),
    ]);
    const id = itemByGuid("c").id;
    const bookId = await store().save(id);
    expect(await store().save(id)).toBe(bookId);
    expect(await rows("SELECT id, title, author, format, source_url, feed_id FROM books")).toEqual([
      {
        id: bookId,
        title: "With content",
        author: "Harbour",
        format: "article",
        source_url: `${WEB}/c/1`,
        feed_id: feed.id,
      },
    ]);
    expect(itemByGuid("c")).toMatchObject({ status: "saved", savedBookId: bookId });
    expect(await rows("SELECT status, saved_book_id FROM feed_items")).toEqual([
      { status: "saved", saved_book_id: bookId },
    ]);
  });

  it("links an entry to the book its link was imported as earlier", async () => {
    const earlier = await importBook({ type: "path", path: `${WEB}/article/1.html` });
    await feedWith("f", [entry("l", { link: `${WEB}/article/1.html` })]);
    expect(await store().save(itemByGuid("l").id)).toBe(earlier.id);
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 1 }]);
  });

  it("refuses an entry with neither content nor a web link, whatever its link names", async () => {
    await feedWith("f", [
      entry("p", { link: "/home/u/notes.txt" }),
      entry("q", { link: "file:///home/u/a.mp4" }),
    ]);
    for (const guid of ["p", "q"])
      await expect(store().save(itemByGuid(guid).id)).rejects.toThrow(
        "这条没有正文也没有原文链接，收不进资料库",
      );
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 0 }]);
    await expect(store().save("missing")).rejects.toThrow("这条内容已不在收件箱里");
  });

  it("saves a podcast episode entry as a transcript book and starts its transcription", async () => {
    setSourceHosts({ podcastServiceDomain: "localhost" });
    const transcribe = vi.spyOn(booksStore.getState(), "runTranscription");
    await feedWith("pod", [entry("ep", { link: `${WEB}/episode/abc` })]);
    const bookId = await store().save(itemByGuid("ep").id);
    expect(await rows("SELECT format, title FROM books WHERE id = ?", [bookId])).toEqual([
      { format: "transcript", title: "Tide Talk" },
    ]);
    expect(transcribe).toHaveBeenCalledWith(
      expect.objectContaining({ id: bookId, format: "transcript" }),
    );
  });
});
