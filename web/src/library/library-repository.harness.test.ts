// The library repository against the real bridge and the migrated schema.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { harness } from "../../test/harness";
import { emptyLibrary, insertBook, insertRow, insertTopic } from "../../test/library-db";
import * as repo from "./library-repository";
import { DEFAULT_READER_SETTINGS } from "./types";

const sqlCalls = () => harness().calls.filter((c) => c.command.startsWith("plugin:sql|")).length;

async function rows(sql: string, values: unknown[] = []): Promise<unknown[]> {
  return (await getDatabase()).select(sql, values);
}

// The first open migrates the new file: about a hundred commits.
beforeAll(async () => {
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

beforeEach(async () => {
  vi.restoreAllMocks();
  await emptyLibrary();
});

describe("books", () => {
  it("reads every book newest first with its progress and transcript state", async () => {
    await insertBook("epub", {
      created_at: 30,
      tags: '{"a":1}',
      toc: "",
      author: "A",
      language: "zh",
    });
    await insertBook("media", {
      created_at: 20,
      format: "transcript",
      media_path: "/m.mp3",
      cover_data: "data:,",
    });
    await insertBook("ready", {
      created_at: 10,
      format: "transcript",
      tags: '["x","y"]',
      topic_source: "user",
    });
    await insertBook("read", {
      created_at: 5,
      format: "pdf",
      toc: '[{"id":"1","label":"一","href":"a.html","subitems":[]}]',
      total_chars: 1200,
      source_url: "https://a.example/",
      ai_summary: "s",
      first_opened_at: 7,
    });
    await insertRow("transcript_segments", {
      book_id: "ready",
      idx: 0,
      start_ms: 0,
      end_ms: 1,
      text: "t",
    });
    await insertRow("transcript_segments", {
      book_id: "ready",
      idx: 1,
      start_ms: 1,
      end_ms: 2,
      text: "u",
    });
    await insertRow("reading_progress", {
      book_id: "read",
      progress_percent: 40,
      cfi_position: "page:3",
      last_read_at: 9,
    });

    const books = await repo.getAllBooks();
    expect(books.map((b) => b.id)).toEqual(["epub", "media", "ready", "read"]);
    expect(books[0]).toEqual({
      id: "epub",
      filePath: "/books/epub.epub",
      title: "epub",
      author: "A",
      language: "zh",
      format: "epub",
      createdAt: 30,
      topicId: null,
      topicSource: "ai",
      firstOpenedAt: null,
    });
    // The list says a cover is there; the cover itself is read apart.
    expect(books[1]).toMatchObject({
      transcriptReady: false,
      mediaPath: "/m.mp3",
      hasCover: true,
      tags: [],
    });
    expect(books[1]!.coverData).toBeUndefined();
    expect(await repo.getCovers(["media", "epub", "nobody"])).toEqual(
      new Map([["media", "data:,"]]),
    );
    expect(books[2]).toMatchObject({
      transcriptReady: true,
      tags: ["x", "y"],
      topicSource: "user",
    });
    expect(books[3]).toEqual({
      id: "read",
      filePath: "/books/read.epub",
      title: "read",
      author: "",
      language: "en",
      format: "pdf",
      sourceUrl: "https://a.example/",
      totalChars: 1200,
      createdAt: 5,
      aiSummary: "s",
      tags: [],
      toc: [{ id: "1", label: "一", href: "a.html", subitems: [] }],
      topicId: null,
      topicSource: "ai",
      firstOpenedAt: 7,
      progress: { progressPercent: 40, cfiPosition: "page:3", lastReadAt: 9 },
    });
  });

  it("loses only the contents list of a book whose stored contents cannot be read", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await insertBook("broken", { created_at: 2, toc: "[{oops" });
    await insertBook("fine", { created_at: 1, toc: "[]" });
    const books = await repo.getAllBooks();
    expect(books.map((b) => [b.id, b.toc])).toEqual([
      ["broken", undefined],
      ["fine", []],
    ]);
    expect(warn).toHaveBeenCalledWith("[library] 目录无法解析，已忽略:", "broken");
  });

  it("finds digests by id and by topic", async () => {
    await insertTopic("t1", "T");
    await insertBook("a", { created_at: 1, topic_id: "t1" });
    await insertBook("b", { created_at: 3, topic_id: "t1" });
    await insertBook("c", { created_at: 2 });
    const before = sqlCalls();
    expect(await repo.getBookDigests([])).toEqual([]);
    expect(sqlCalls()).toBe(before);
    const digests = await repo.getBookDigests(["c", "a", "missing"]);
    expect(digests.sort((x, y) => x.id.localeCompare(y.id))).toEqual([
      { id: "a", title: "a", topicId: "t1" },
      { id: "c", title: "c", topicId: null },
    ]);
    expect((await repo.getTopicBookDigests("t1")).map((d) => d.id)).toEqual(["b", "a"]);
  });

  it("finds the newest book of an address, and only of exactly that address", async () => {
    await insertBook("old", {
      created_at: 1,
      source_url: "https://x.example/a",
      format: "article",
    });
    await insertBook("new", {
      created_at: 2,
      source_url: "https://x.example/a",
      format: "article",
    });
    await insertRow("reading_progress", { book_id: "new", progress_percent: 10 });
    const found = await repo.findBookBySourceUrl("https://x.example/a");
    expect(found?.id).toBe("new");
    expect(found?.progress).toBeUndefined();
    expect(await repo.findBookBySourceUrl("https://x.example/a/")).toBeNull();
  });

  it("writes an article's title and stored text, replacing the text", async () => {
    await insertBook("art", { format: "article" });
    await repo.updateArticleContent("art", "新标题", "<p>one</p>");
    await repo.updateArticleRawText("art", "<p>two</p>");
    expect(await rows("SELECT title FROM books")).toEqual([{ title: "新标题" }]);
    expect(await rows("SELECT book_id, raw_text FROM content_raw")).toEqual([
      { book_id: "art", raw_text: "<p>two</p>" },
    ]);
  });

  it("updates only the fields a patch holds", async () => {
    await insertBook("b", { author: "Old" });
    const before = sqlCalls();
    await repo.updateBookMeta("b", {});
    expect(sqlCalls()).toBe(before);
    await repo.updateBookMeta("b", { author: "" });
    expect(await rows("SELECT title, author FROM books")).toEqual([{ title: "b", author: "" }]);
    await repo.updateBookMeta("b", { title: "T", author: "W" });
    expect(await rows("SELECT title, author FROM books")).toEqual([{ title: "T", author: "W" }]);
  });

  it("records the first opening once", async () => {
    await insertBook("b");
    await repo.markBookOpened("b", 100);
    await repo.markBookOpened("b", 200);
    expect(await rows("SELECT first_opened_at FROM books")).toEqual([{ first_opened_at: 100 }]);
  });

  it("replaces all four progress values, writing absent ones as NULL", async () => {
    await insertBook("b");
    await repo.saveProgress("b", {
      progressPercent: 20,
      currentChapter: "c1",
      lastReadAt: 5,
      cfiPosition: "epubcfi(/6/4)",
    });
    await repo.saveProgress("b", { progressPercent: 30.5 });
    expect(await rows("SELECT * FROM reading_progress")).toEqual([
      {
        book_id: "b",
        cfi_position: null,
        progress_percent: 30.5,
        current_chapter: null,
        last_read_at: null,
      },
    ]);
  });

  it("forwards removal and moves to their native commands and rejects with their text", async () => {
    const start = harness().calls.length;
    await insertTopic("t1", "T");
    await insertBook("b");
    await insertRow("content_raw", { book_id: "b", raw_text: "x" });
    await repo.moveBookToTopic("b", "t1");
    expect(await rows("SELECT topic_id, topic_source FROM books")).toEqual([
      { topic_id: "t1", topic_source: "user" },
    ]);
    await expect(repo.moveBookToTopic("b", "nope", "ai")).rejects.toBe(
      "FOREIGN KEY constraint failed",
    );
    await repo.deleteTopic("t1");
    expect(await rows("SELECT topic_id, topic_source FROM books")).toEqual([
      { topic_id: null, topic_source: "ai" },
    ]);
    await repo.removeBook("b");
    expect(await rows("SELECT count(*) AS n FROM content_raw")).toEqual([{ n: 0 }]);
    const commands = harness()
      .calls.slice(start)
      .filter((c) => !c.command.startsWith("plugin:"));
    expect(commands.map((c) => c.args)).toEqual([
      { input: { bookId: "b", topicId: "t1", source: "user" } },
      { input: { bookId: "b", topicId: "nope", source: "ai" } },
      { topicId: "t1" },
      { input: { bookId: "b" } },
    ]);
  });
});

describe("preferences", () => {
  const setting = (key: string, value: string) => insertRow("settings", { key, value });

  it.each([
    [null, null, DEFAULT_READER_SETTINGS],
    ["Georgia", "", { fontFamily: "Georgia", fontSize: 16 }],
    [null, "18", { fontFamily: DEFAULT_READER_SETTINGS.fontFamily, fontSize: 18 }],
  ])("reads reader settings family %j and size %j", async (family, size, expected) => {
    if (family !== null) await setting("reader_font_family", family);
    if (size !== null) await setting("reader_font_size", size);
    expect(await repo.getReaderSettings()).toEqual(expected);
  });

  it("saves only the reader settings given, one upsert each", async () => {
    await repo.saveReaderSettings({ fontSize: 18.5 });
    await repo.saveReaderSettings({ fontFamily: "serif" });
    await repo.saveReaderSettings({ fontSize: 20 });
    expect(await rows("SELECT key, value FROM settings ORDER BY key")).toEqual([
      { key: "reader_font_family", value: "serif" },
      { key: "reader_font_size", value: "20" },
    ]);
  });

  it.each([
    [null, 320],
    ["150", 320],
    ["abc", 320],
    ["", 320],
    ["200", 200],
    ["250", 250],
  ])("reads a stored panel width %j as %d with fallback 320", async (stored, expected) => {
    if (stored !== null) await setting("panel_width_x", stored);
    expect(await repo.getPanelWidthByKey("panel_width_x", 320)).toBe(expected);
  });

  it("rounds a panel width when it saves it", async () => {
    await repo.savePanelWidthByKey("panel_width_x", 250.6);
    expect(await rows("SELECT value FROM settings")).toEqual([{ value: "251" }]);
  });

  it.each([
    ["library_group_mode", "grouped", () => repo.getLibraryGroupMode(), "grouped"],
    ["library_group_mode", "GROUPED", () => repo.getLibraryGroupMode(), "grouped"],
    ["library_group_mode", null, () => repo.getLibraryGroupMode(), "grouped"],
    ["library_group_mode", "flat", () => repo.getLibraryGroupMode(), "flat"],
    ["library_collapsed_topics", '["a",1,"b"]', () => repo.getLibraryCollapsedTopics(), ["a", "b"]],
    ["library_collapsed_topics", '{"a":1}', () => repo.getLibraryCollapsedTopics(), []],
    ["library_collapsed_topics", "[oops", () => repo.getLibraryCollapsedTopics(), []],
    ["reader_placement", '{"side":"right"}', () => repo.getReaderPlacementRaw(), { side: "right" }],
    ["reader_placement", "", () => repo.getReaderPlacementRaw(), null],
    ["reader_placement", "{oops", () => repo.getReaderPlacementRaw(), null],
    ["canvas_skip_delete_cluster_confirm", "true", () => repo.getCanvasSkipDeleteConfirm(), true],
    ["canvas_skip_delete_cluster_confirm", "TRUE", () => repo.getCanvasSkipDeleteConfirm(), false],
  ] as const)("reads %s stored as %j", async (key, stored, read, expected) => {
    if (stored !== null) await setting(key, stored);
    expect(await read()).toEqual(expected);
  });

  it("stores the library's preferences in their text forms", async () => {
    await repo.saveLibraryGroupMode("flat");
    await repo.saveLibraryCollapsedTopics(["t1", "t2"]);
    await repo.saveReaderPlacementRaw({ side: "left", width: 3 });
    await repo.saveCanvasSkipDeleteConfirm(true);
    await repo.saveCanvasSkipDeleteConfirm(false);
    expect(await rows("SELECT key, value FROM settings ORDER BY key")).toEqual([
      { key: "canvas_skip_delete_cluster_confirm", value: "false" },
      { key: "library_collapsed_topics", value: '["t1","t2"]' },
      { key: "library_group_mode", value: "flat" },
      { key: "reader_placement", value: '{"side":"left","width":3}' },
    ]);
  });
});

describe("topics", () => {
  it("lists topics newest first with their source and a summary only when there is one", async () => {
    await insertTopic("old", "Old", { created_at: 1, source: "user", summary: "" });
    await insertTopic("new", "New", { created_at: 2, summary: "关于" });
    expect(await repo.getAllTopics()).toEqual([
      { id: "new", name: "New", source: "ai", summary: "关于" },
      { id: "old", name: "Old", source: "user" },
    ]);
  });

  it("creates a topic under its trimmed name, unique regardless of letter case", async () => {
    const created = await repo.createTopic("  Reading ");
    expect(created).toEqual({ id: expect.any(String), name: "Reading", source: "user" });
    const [row] = (await rows("SELECT * FROM topics")) as Record<string, unknown>[];
    expect(row).toMatchObject({ id: created.id, name: "Reading", source: "user", summary: null });
    expect(row!.created_at).toBe(row!.updated_at);
    await expect(repo.createTopic("reading")).rejects.toThrow("主题「reading」已存在");
    await expect(repo.createTopic(" \t ")).rejects.toThrow("主题名不能为空");
  });

  it("names the existing topic's clash in the trimmed name given", async () => {
    await insertTopic("t1", "reading");
    await expect(repo.createTopic("  Reading ")).rejects.toThrow(
      new Error("主题「Reading」已存在"),
    );
    expect(await rows("SELECT count(*) AS n FROM topics")).toEqual([{ n: 1 }]);
  });

  it("renames a topic, marking it the user's, but not onto another topic's name", async () => {
    await insertTopic("t1", "reading", { source: "ai" });
    await insertTopic("t2", "Writing");
    await repo.renameTopic("t1", " READING ");
    const [row] = (await rows(
      "SELECT name, source, updated_at FROM topics WHERE id = 't1'",
    )) as Record<string, unknown>[];
    expect(row).toMatchObject({ name: "READING", source: "user" });
    expect(row!.updated_at).toBeGreaterThan(1);
    await expect(repo.renameTopic("t1", "writing")).rejects.toThrow("主题「writing」已存在");
    await expect(repo.renameTopic("t1", "")).rejects.toThrow("主题名不能为空");
    expect(await rows("SELECT name FROM topics WHERE id = 't1'")).toEqual([{ name: "READING" }]);
  });
});

describe("outside the desktop shell", () => {
  it("reads empty defaults and writes nothing", async () => {
    await insertBook("b");
    const ipc = window.__VANTLE_IPC__;
    delete window.__VANTLE_IPC__;
    const before = harness().calls.length;
    try {
      expect(await repo.getAllBooks()).toEqual([]);
      expect(await repo.getBookDigests(["b"])).toEqual([]);
      expect(await repo.findBookBySourceUrl("x")).toBeNull();
      expect(await repo.getAllTopics()).toEqual([]);
      expect(await repo.getReaderSettings()).toEqual(DEFAULT_READER_SETTINGS);
      expect(await repo.getPanelWidthByKey("k", 300)).toBe(300);
      expect(await repo.getLibraryGroupMode()).toBe("grouped");
      expect(await repo.getReaderPlacementRaw()).toBeNull();
      expect(await repo.createTopic(" 主题 ")).toMatchObject({ name: "主题", source: "user" });
      await repo.removeBook("b");
      await repo.updateBookMeta("b", { title: "x" });
      await repo.saveProgress("b", { progressPercent: 1 });
      await repo.saveReaderSettings({ fontSize: 20 });
      await repo.moveBookToTopic("b", null);
    } finally {
      window.__VANTLE_IPC__ = ipc;
    }
    expect(harness().calls.length).toBe(before);
  });
});
