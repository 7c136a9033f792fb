// The library's one way to its tables: books with their stored text and reading progress,
// topics, and the library's preferences in settings. Nothing is cached. Removal, topic
// deletion and moves are native commands (one transaction each). Outside the desktop
// shell reads give their empty default and writes do nothing.
import { getDatabase, readSetting, writeSetting } from "@/database";
import { invoke, isDesktopApp } from "@/lib/shell";
import {
  BOOK_COLUMNS,
  LISTED_BOOK_COLUMNS,
  toLibraryBook,
  type BookRow,
  type ProgressRow,
} from "./book-mapping";
import {
  DEFAULT_READER_SETTINGS,
  type BookDigest,
  type LibraryBook,
  type ReaderSettings,
  type ReadingProgress,
  type Topic,
} from "./types";

export { isLowInfoTitle } from "./low-info-title";

const UPSERT_RAW_TEXT =
  "INSERT INTO content_raw (book_id, raw_text) VALUES (?, ?) ON CONFLICT(book_id) DO UPDATE SET raw_text = excluded.raw_text";

interface DigestRow {
  id: string;
  title: string;
  topic_id: string | null;
}

const toDigest = (r: DigestRow): BookDigest => ({ id: r.id, title: r.title, topicId: r.topic_id });

// ---- books ----------------------------------------------------------------------------

export async function getAllBooks(): Promise<LibraryBook[]> {
  if (!isDesktopApp()) return [];
  const db = await getDatabase();
  const [books, progress, transcribed] = await Promise.all([
    db.select<BookRow>(`SELECT ${LISTED_BOOK_COLUMNS} FROM books ORDER BY created_at DESC`),
    db.select<ProgressRow>(
      "SELECT book_id, cfi_position, progress_percent, current_chapter, last_read_at FROM reading_progress",
    ),
    db.select<{ book_id: string }>("SELECT DISTINCT book_id FROM transcript_segments"),
  ]);
  const progressOf = new Map(progress.map((p) => [p.book_id, p]));
  const ready = new Set(transcribed.map((t) => t.book_id));
  return books.map((row) => {
    const book = toLibraryBook(row, progressOf.get(row.id));
    if (book.format === "transcript") book.transcriptReady = ready.has(book.id);
    return book;
  });
}

// The stored covers of these books, by id; books without one are left out.
export async function getCovers(ids: string[]): Promise<Map<string, string>> {
  if (!isDesktopApp() || ids.length === 0) return new Map();
  const db = await getDatabase();
  const marks = ids.map(() => "?").join(", ");
  const rows = await db.select<{ id: string; cover_data: string }>(
    `SELECT id, cover_data FROM books WHERE id IN (${marks}) AND coalesce(cover_data, '') <> ''`,
    ids,
  );
  return new Map(rows.map((r) => [r.id, r.cover_data]));
}

export async function getBookDigests(ids: string[]): Promise<BookDigest[]> {
  if (!isDesktopApp() || ids.length === 0) return [];
  const db = await getDatabase();
  const marks = ids.map(() => "?").join(", ");
  const rows = await db.select<DigestRow>(
    `SELECT id, title, topic_id FROM books WHERE id IN (${marks})`,
    ids,
  );
  return rows.map(toDigest);
}

export async function getTopicBookDigests(topicId: string): Promise<BookDigest[]> {
  if (!isDesktopApp()) return [];
  const db = await getDatabase();
  const rows = await db.select<DigestRow>(
    "SELECT id, title, topic_id FROM books WHERE topic_id = ? ORDER BY created_at DESC",
    [topicId],
  );
  return rows.map(toDigest);
}

// The newest book stored with exactly this address.
export async function findBookBySourceUrl(url: string): Promise<LibraryBook | null> {
  if (!isDesktopApp()) return null;
  const db = await getDatabase();
  const [row] = await db.select<BookRow>(
    `SELECT ${BOOK_COLUMNS} FROM books WHERE source_url = ? ORDER BY created_at DESC LIMIT 1`,
    [url],
  );
  return row ? toLibraryBook(row) : null;
}

export async function updateArticleContent(
  bookId: string,
  title: string,
  html: string,
): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute("UPDATE books SET title = ? WHERE id = ?", [title, bookId]);
  await db.execute(UPSERT_RAW_TEXT, [bookId, html]);
}

export async function updateArticleRawText(bookId: string, text: string): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute(UPSERT_RAW_TEXT, [bookId, text]);
}

// The book's stored raw text, or "" when it has none.
export async function getContentRawText(bookId: string): Promise<string> {
  if (!isDesktopApp()) return "";
  const db = await getDatabase();
  return db.selectText("SELECT raw_text FROM content_raw WHERE book_id = ?", [bookId]);
}

// Stores the text only while the stored one is still `expected`, so a slow rewrite never
// overwrites a newer capture of the same article. True when it was stored.
export async function replaceArticleRawText(
  bookId: string,
  expected: string,
  text: string,
): Promise<boolean> {
  if (!isDesktopApp()) return false;
  const db = await getDatabase();
  const result = await db.execute(
    "UPDATE content_raw SET raw_text = ? WHERE book_id = ? AND raw_text = ?",
    [text, bookId, expected],
  );
  return result.rowsAffected > 0;
}

// The book with its progress, stored text, highlights and canvas links, in one transaction.
export async function removeBook(bookId: string): Promise<void> {
  if (!isDesktopApp()) return;
  await invoke("delete_book_with_degrade", { input: { bookId } });
}

export async function updateBookMeta(
  bookId: string,
  patch: { title?: string; author?: string },
): Promise<void> {
  if (!isDesktopApp()) return;
  const sets: string[] = [];
  const values: unknown[] = [];
  if (patch.title !== undefined) {
    sets.push("title = ?");
    values.push(patch.title);
  }
  if (patch.author !== undefined) {
    sets.push("author = ?");
    values.push(patch.author);
  }
  if (sets.length === 0) return;
  const db = await getDatabase();
  await db.execute(`UPDATE books SET ${sets.join(", ")} WHERE id = ?`, [...values, bookId]);
}

// The time of the first opening is written once and never moves afterwards.
export async function markBookOpened(bookId: string, at: number = Date.now()): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute(
    "UPDATE books SET first_opened_at = ? WHERE id = ? AND first_opened_at IS NULL",
    [at, bookId],
  );
}

export async function saveProgress(bookId: string, progress: ReadingProgress): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO reading_progress (book_id, cfi_position, progress_percent, current_chapter, last_read_at) " +
      "VALUES (?, ?, ?, ?, ?) ON CONFLICT(book_id) DO UPDATE SET cfi_position = excluded.cfi_position, " +
      "progress_percent = excluded.progress_percent, current_chapter = excluded.current_chapter, " +
      "last_read_at = excluded.last_read_at",
    [
      bookId,
      progress.cfiPosition ?? null,
      progress.progressPercent,
      progress.currentChapter ?? null,
      progress.lastReadAt ?? null,
    ],
  );
}

// ---- preferences ----------------------------------------------------------------------

// A stored JSON value; undefined when the key is missing, empty or unreadable.
function parseStored(text: string | null): unknown {
  if (text === null || text === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export async function getReaderSettings(): Promise<ReaderSettings> {
  if (!isDesktopApp()) return { ...DEFAULT_READER_SETTINGS };
  const db = await getDatabase();
  const rows = await db.select<{ key: string; value: string }>(
    "SELECT key, value FROM settings WHERE key IN (?, ?)",
    ["reader_font_family", "reader_font_size"],
  );
  const stored = new Map(rows.map((r) => [r.key, r.value]));
  const family = stored.get("reader_font_family");
  const size = stored.get("reader_font_size");
  return {
    fontFamily: family ?? DEFAULT_READER_SETTINGS.fontFamily,
    fontSize: size === undefined || size === "" ? DEFAULT_READER_SETTINGS.fontSize : Number(size),
  };
}

export async function saveReaderSettings(patch: Partial<ReaderSettings>): Promise<void> {
  if (!isDesktopApp()) return;
  if (patch.fontFamily !== undefined) await writeSetting("reader_font_family", patch.fontFamily);
  if (patch.fontSize !== undefined) await writeSetting("reader_font_size", String(patch.fontSize));
}

export async function getPanelWidthByKey(key: string, fallback: number): Promise<number> {
  if (!isDesktopApp()) return fallback;
  const stored = await readSetting(key);
  const width = stored === null ? NaN : Number(stored);
  return Number.isFinite(width) && width >= 200 ? width : fallback;
}

export async function savePanelWidthByKey(key: string, width: number): Promise<void> {
  if (!isDesktopApp()) return;
  await writeSetting(key, String(Math.round(width)));
}

export async function getCanvasSkipDeleteConfirm(): Promise<boolean> {
  if (!isDesktopApp()) return false;
  return (await readSetting("canvas_skip_delete_cluster_confirm")) === "true";
}

export async function saveCanvasSkipDeleteConfirm(flag: boolean): Promise<void> {
  if (!isDesktopApp()) return;
  await writeSetting("canvas_skip_delete_cluster_confirm", flag ? "true" : "false");
}

export type LibraryGroupMode = "flat" | "grouped";

export async function getLibraryGroupMode(): Promise<LibraryGroupMode> {
  if (!isDesktopApp()) return "grouped";
  return (await readSetting("library_group_mode")) === "flat" ? "flat" : "grouped";
}

export async function saveLibraryGroupMode(mode: LibraryGroupMode): Promise<void> {
  if (!isDesktopApp()) return;
  await writeSetting("library_group_mode", mode);
}

export async function getLibraryCollapsedTopics(): Promise<string[]> {
  if (!isDesktopApp()) return [];
  const parsed = parseStored(await readSetting("library_collapsed_topics"));
  return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === "string") : [];
}

export async function saveLibraryCollapsedTopics(ids: string[]): Promise<void> {
  if (!isDesktopApp()) return;
  await writeSetting("library_collapsed_topics", JSON.stringify(ids));
}

export async function getReaderPlacementRaw(): Promise<unknown> {
  if (!isDesktopApp()) return null;
  return parseStored(await readSetting("reader_placement")) ?? null;
}

export async function saveReaderPlacementRaw(value: unknown): Promise<void> {
  if (!isDesktopApp()) return;
  await writeSetting("reader_placement", JSON.stringify(value));
}

// ---- topics ---------------------------------------------------------------------------

const EMPTY_TOPIC_NAME = "主题名不能为空";
const duplicateTopicName = (name: string) => `主题「${name}」已存在`;

interface TopicRow {
  id: string;
  name: string;
  summary: string | null;
  source: string;
}

function toTopic(row: TopicRow): Topic {
  const topic: Topic = {
    id: row.id,
    name: row.name,
    source: row.source === "user" ? "user" : "ai",
  };
  if (row.summary) topic.summary = row.summary;
  return topic;
}

export async function getAllTopics(): Promise<Topic[]> {
  if (!isDesktopApp()) return [];
  const db = await getDatabase();
  const rows = await db.select<TopicRow>(
    "SELECT id, name, summary, source FROM topics ORDER BY created_at DESC",
  );
  return rows.map(toTopic);
}

// Names are unique regardless of letter case.
export async function createTopic(name: string): Promise<Topic> {
  const trimmed = name.trim();
  if (trimmed === "") throw new Error(EMPTY_TOPIC_NAME);
  const topic: Topic = { id: crypto.randomUUID(), name: trimmed, source: "user" };
  if (!isDesktopApp()) return topic;
  const db = await getDatabase();
  const taken = await db.select("SELECT id FROM topics WHERE name = ? COLLATE NOCASE LIMIT 1", [
    trimmed,
  ]);
  if (taken.length > 0) throw new Error(duplicateTopicName(trimmed));
  const now = Date.now();
  await db.execute(
    "INSERT INTO topics (id, name, source, created_at, updated_at) VALUES (?, ?, 'user', ?, ?)",
    [topic.id, trimmed, now, now],
  );
  return topic;
}

// A renamed topic counts as the user's.
export async function renameTopic(topicId: string, name: string): Promise<void> {
  const trimmed = name.trim();
  if (trimmed === "") throw new Error(EMPTY_TOPIC_NAME);
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  const taken = await db.select(
    "SELECT id FROM topics WHERE name = ? COLLATE NOCASE AND id != ? LIMIT 1",
    [trimmed, topicId],
  );
  if (taken.length > 0) throw new Error(duplicateTopicName(trimmed));
  await db.execute("UPDATE topics SET name = ?, source = 'user', updated_at = ? WHERE id = ?", [
    trimmed,
    Date.now(),
    topicId,
  ]);
}

// Purges the topic's projects and returns its books to no topic, in one transaction.
export async function deleteTopic(topicId: string): Promise<void> {
  if (!isDesktopApp()) return;
  await invoke("delete_topic_with_degrade", { topicId });
}

export async function moveBookToTopic(
  bookId: string,
  topicId: string | null,
  source = "user",
): Promise<void> {
  if (!isDesktopApp()) return;
  await invoke("move_book_to_topic", { input: { bookId, topicId, source } });
}
