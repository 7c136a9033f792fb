// The SQL of the tables feeds and feed_items. Outside the desktop shell every operation
// does nothing: reads answer an empty list, counts 0.
import { getDatabase } from "@/database";
import { isDesktopApp, type CompactRows, type Row } from "@/lib/shell";
import type { FeedItem, FeedItemStatus, FeedRecord, NormalisedItem } from "./types";

const ITEM_STATUSES: readonly FeedItemStatus[] = ["unseen", "seen", "saved", "ignored", "archived"];

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function integer(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

export function toFeed(row: Row): FeedRecord {
  return {
    id: String(row.id),
    title: text(row.title) ?? "",
    url: text(row.url) ?? "",
    siteUrl: text(row.site_url),
    iconDataUrl: text(row.icon_data_url),
    intervalMin: integer(row.interval_min) ?? 60,
    enabled: row.enabled === 1,
    etag: text(row.etag),
    lastModified: text(row.last_modified),
    lastFetchedAt: integer(row.last_fetched_at),
    lastError: text(row.last_error),
    failCount: integer(row.fail_count) ?? 0,
    createdAt: integer(row.created_at) ?? 0,
  };
}

const KNOWN_STATUSES: ReadonlySet<unknown> = new Set(ITEM_STATUSES);

// An entry from its row's column values, however the row is held.
function feedItemFrom(column: (name: string) => unknown): FeedItem {
  const status = column("status");
  return {
    id: String(column("id")),
    feedId: String(column("feed_id")),
    guid: text(column("guid")) ?? "",
    title: text(column("title")) ?? "",
    link: text(column("link")),
    summary: text(column("summary")),
    contentHtml: text(column("content_html")),
    publishedAt: integer(column("published_at")),
    fetchedAt: integer(column("fetched_at")) ?? 0,
    status: KNOWN_STATUSES.has(status) ? (status as FeedItemStatus) : "unseen",
    savedBookId: text(column("saved_book_id")),
  };
}

export function toFeedItem(row: Row): FeedItem {
  return feedItemFrom((name) => row[name]);
}

// toFeedItem of every row as sent, without an object per row in between: a listing can hold
// every stored entry. A repeated column gives its last value, as in a row object.
function feedItemsOf({ columns, values, rows }: CompactRows): FeedItem[] {
  const place = new Map(columns.map((name, i) => [name, i]));
  let base = 0;
  const column = (name: string) => {
    const i = place.get(name);
    return i === undefined ? undefined : values[base + i];
  };
  const out = new Array<FeedItem>(rows);
  for (let r = 0; r < rows; r++, base += columns.length) out[r] = feedItemFrom(column);
  return out;
}

export async function listFeeds(): Promise<FeedRecord[]> {
  if (!isDesktopApp()) return [];
  const rows = await (await getDatabase()).select("SELECT * FROM feeds ORDER BY created_at");
  return rows.map(toFeed);
}

export interface NewFeed {
  title: string;
  url: string;
  siteUrl?: string | null;
  iconDataUrl?: string | null;
  intervalMin?: number;
  enabled?: boolean;
}

// A second subscription to one address fails with the database's UNIQUE error.
export async function insertFeed(feed: NewFeed): Promise<FeedRecord> {
  const record: FeedRecord = {
    id: crypto.randomUUID(),
    title: feed.title,
    url: feed.url,
    siteUrl: feed.siteUrl ?? null,
    iconDataUrl: feed.iconDataUrl ?? null,
    intervalMin: feed.intervalMin ?? 60,
    enabled: feed.enabled ?? true,
    etag: null,
    lastModified: null,
    lastFetchedAt: null,
    lastError: null,
    failCount: 0,
    createdAt: Date.now(),
  };
  if (!isDesktopApp()) return record;
  await (
    await getDatabase()
  ).execute(
    "INSERT INTO feeds (id, title, url, site_url, icon_data_url, interval_min, enabled, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    [
      record.id,
      record.title,
      record.url,
      record.siteUrl,
      record.iconDataUrl,
      record.intervalMin,
      record.enabled ? 1 : 0,
      record.createdAt,
    ],
  );
  return record;
}

export type FeedPatch = Partial<
  Pick<
    FeedRecord,
    | "title"
    | "url"
    | "siteUrl"
    | "iconDataUrl"
    | "intervalMin"
    | "enabled"
    | "etag"
    | "lastModified"
    | "lastFetchedAt"
    | "lastError"
    | "failCount"
  >
>;

const FEED_COLUMNS: Record<keyof FeedPatch, string> = {
  title: "title",
  url: "url",
  siteUrl: "site_url",
  iconDataUrl: "icon_data_url",
  intervalMin: "interval_min",
  enabled: "enabled",
  etag: "etag",
  lastModified: "last_modified",
  lastFetchedAt: "last_fetched_at",
  lastError: "last_error",
  failCount: "fail_count",
};

// One assignment per known key with a value, in the patch's key order; null without any.
export function buildUpdateFeedSql(
  id: string,
  patch: FeedPatch,
): { sql: string; params: unknown[] } | null {
  const assignments: string[] = [];
  const params: unknown[] = [];
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined || !Object.hasOwn(FEED_COLUMNS, key)) continue;
    assignments.push(`${FEED_COLUMNS[key as keyof FeedPatch]} = ?`);
    params.push(typeof value === "boolean" ? (value ? 1 : 0) : value);
  }
  if (assignments.length === 0) return null;
  return {
    sql: `UPDATE feeds SET ${assignments.join(", ")} WHERE id = ?`,
    params: [...params, id],
  };
}

export async function updateFeed(id: string, patch: FeedPatch): Promise<void> {
  const statement = buildUpdateFeedSql(id, patch);
  if (!statement || !isDesktopApp()) return;
  await (await getDatabase()).execute(statement.sql, statement.params);
}

// The books saved from the feed stay in the library.
export async function deleteFeed(id: string): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute("DELETE FROM feed_items WHERE feed_id = ?", [id]);
  await db.execute("DELETE FROM feeds WHERE id = ?", [id]);
}

export async function listDueFeeds(now: number): Promise<FeedRecord[]> {
  if (!isDesktopApp()) return [];
  const rows = await (
    await getDatabase()
  ).select(
    "SELECT * FROM feeds WHERE enabled = 1 AND (last_fetched_at IS NULL OR last_fetched_at + interval_min * 60000 <= ?) ORDER BY created_at",
    [now],
  );
  return rows.map(toFeed);
}

// Items whose (feed, guid) is stored already add nothing and change nothing.
export async function insertItemsIgnore(feedId: string, items: NormalisedItem[]): Promise<number> {
  if (items.length === 0 || !isDesktopApp()) return 0;
  const db = await getDatabase();
  const fetchedAt = Date.now();
  let added = 0;
  for (const item of items) {
    const result = await db.execute(
      "INSERT OR IGNORE INTO feed_items (id, feed_id, guid, title, link, summary, content_html, published_at, fetched_at, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'unseen')",
      [
        crypto.randomUUID(),
        feedId,
        item.guid,
        item.title,
        item.link,
        item.summary,
        item.contentHtml,
        item.publishedAt,
        fetchedAt,
      ],
    );
    added += result.rowsAffected;
  }
  return added;
}

export interface ListItemsOptions {
  feedId?: string;
  statuses?: FeedItemStatus[];
  since?: number;
  limit?: number;
}

export function buildListItemsQuery(options: ListItemsOptions): { sql: string; params: unknown[] } {
  const where: string[] = [];
  const params: unknown[] = [];
  if (options.feedId !== undefined) {
    where.push("feed_id = ?");
    params.push(options.feedId);
  }
  if (options.statuses !== undefined) {
    // The plus keeps the planner off the status index, which would gather every entry of
    // those statuses and sort them all; the inbox index reads them newest first and stops at
    // the limit.
    where.push(`+status IN (${options.statuses.map(() => "?").join(", ")})`);
    params.push(...options.statuses);
  }
  if (options.since !== undefined) {
    where.push("fetched_at >= ?");
    params.push(options.since);
  }
  let sql = "SELECT * FROM feed_items";
  if (where.length > 0) sql += ` WHERE ${where.join(" AND ")}`;
  // Newest first; entries of one time by status, then fetch time, then insertion, as the
  // inbox index holds them and as the status index used to hand them to the sort.
  sql += " ORDER BY COALESCE(published_at, fetched_at) DESC, status, fetched_at, rowid";
  if (options.limit !== undefined) {
    sql += " LIMIT ?";
    params.push(options.limit);
  }
  return { sql, params };
}

export async function listItems(options: ListItemsOptions = {}): Promise<FeedItem[]> {
  if (!isDesktopApp()) return [];
  const { sql, params } = buildListItemsQuery(options);
  return feedItemsOf(await (await getDatabase()).selectCompact(sql, params));
}

export async function setItemStatus(id: string, status: FeedItemStatus): Promise<void> {
  if (!isDesktopApp()) return;
  await (
    await getDatabase()
  ).execute("UPDATE feed_items SET status = ? WHERE id = ?", [status, id]);
}

export async function updateItemContent(id: string, html: string): Promise<void> {
  if (!isDesktopApp()) return;
  await (
    await getDatabase()
  ).execute("UPDATE feed_items SET content_html = ? WHERE id = ?", [html, id]);
}

export async function markFeedSeen(feedId: string): Promise<number> {
  if (!isDesktopApp()) return 0;
  const result = await (
    await getDatabase()
  ).execute("UPDATE feed_items SET status = 'seen' WHERE feed_id = ? AND status = 'unseen'", [
    feedId,
  ]);
  return result.rowsAffected;
}

export async function markSaved(id: string, bookId: string): Promise<void> {
  if (!isDesktopApp()) return;
  await (
    await getDatabase()
  ).execute("UPDATE feed_items SET status = 'saved', saved_book_id = ? WHERE id = ?", [bookId, id]);
}

export async function countUnseenSince(since: number): Promise<number> {
  if (!isDesktopApp()) return 0;
  const rows = await (
    await getDatabase()
  ).select("SELECT COUNT(*) AS n FROM feed_items WHERE status = 'unseen' AND fetched_at >= ?", [
    since,
  ]);
  return integer(rows[0]?.n) ?? 0;
}

// Saved and ignored items never age.
export async function archiveOlderThan(cutoff: number): Promise<number> {
  if (!isDesktopApp()) return 0;
  const result = await (
    await getDatabase()
  ).execute(
    "UPDATE feed_items SET status = 'archived' WHERE status IN ('unseen', 'seen') AND fetched_at < ?",
    [cutoff],
  );
  return result.rowsAffected;
}

// The repository as one value, for the engine and the store to take (and tests to replace).
export const feedRepository = {
  listFeeds,
  insertFeed,
  buildUpdateFeedSql,
  updateFeed,
  deleteFeed,
  listDueFeeds,
  insertItemsIgnore,
  buildListItemsQuery,
  listItems,
  setItemStatus,
  updateItemContent,
  markFeedSeen,
  markSaved,
  countUnseenSince,
  archiveOlderThan,
  toFeed,
  toFeedItem,
};

export type FeedRepository = typeof feedRepository;
