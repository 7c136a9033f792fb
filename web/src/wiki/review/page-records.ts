// The per-page record of `wiki_page_state`: who edited a page (the user through the
// application, or someone outside it, shown as "AI"), and the text the user last accepted.
import type { Row } from "@/lib/shell";
import { pageStateDb } from "../page-state-db";
import { contentHash } from "./content-hash";

export interface WikiPageAttribution {
  user: boolean;
  ai: boolean;
}

export interface WikiReviewState {
  rel: string;
  reviewSnapshot: string | null;
  reviewedAt: number | null;
}

export function attributionLabel(attribution: WikiPageAttribution | null | undefined) {
  if (attribution?.user && attribution.ai) return "你与 AI 都编辑过";
  if (attribution?.user) return "你编辑过";
  if (attribution?.ai) return "AI 编辑";
  return null;
}

// Pages the application is writing right now, per root: their text on disk may be the
// application's own before its edit is recorded, so it must not be taken for an outside one.
const writesInFlight = new Map<string, number>();
const writeKey = (root: string, rel: string) => `${root}\u0000${rel}`;

// Runs the write and records it as the application's edit; resolves only after both.
export async function writeAndRecord(
  root: string,
  rel: string,
  text: string,
  write: () => Promise<void>,
  options: { created?: boolean } = {},
): Promise<void> {
  const key = writeKey(root, rel);
  writesInFlight.set(key, (writesInFlight.get(key) ?? 0) + 1);
  try {
    await write();
    await recordAppEdit(root, rel, text, options).catch((e: unknown) =>
      console.warn("[wiki] recording the edit failed", e),
    );
  } finally {
    const left = writesInFlight.get(key)! - 1;
    if (left === 0) writesInFlight.delete(key);
    else writesInFlight.set(key, left);
  }
}

// After the application wrote a page. A page the user created starts reviewed, its own text
// the snapshot, so its view asks for no review and a snapshot of a page of the same path
// deleted earlier leaves nothing behind.
export async function recordAppEdit(
  root: string,
  rel: string,
  text: string,
  options: { created?: boolean } = {},
): Promise<void> {
  const now = Date.now();
  const hash = await contentHash(text);
  const sql = options.created
    ? "INSERT INTO wiki_page_state (root, rel, last_seen_hash, edited_by_user, edited_by_ai, updated_at, review_snapshot, reviewed_at) " +
      "VALUES (?, ?, ?, 1, 0, ?, ?, ?) ON CONFLICT(root, rel) DO UPDATE SET last_seen_hash = excluded.last_seen_hash, " +
      "edited_by_user = 1, updated_at = excluded.updated_at, review_snapshot = excluded.review_snapshot, reviewed_at = excluded.reviewed_at"
    : "INSERT INTO wiki_page_state (root, rel, last_seen_hash, edited_by_user, edited_by_ai, updated_at) " +
      "VALUES (?, ?, ?, 1, 0, ?) ON CONFLICT(root, rel) DO UPDATE SET last_seen_hash = excluded.last_seen_hash, " +
      "edited_by_user = 1, updated_at = excluded.updated_at";
  const params = options.created ? [root, rel, hash, now, text, now] : [root, rel, hash, now];
  await pageStateDb.executeBatch([{ sql, params }]);
}

interface AttributionRow extends Row {
  rel: string;
  last_seen_hash: string;
  edited_by_user: number;
  edited_by_ai: number;
}

// The hash of the text a page had when it was last hashed, so an unchanged folder is not
// hashed again on every refresh.
const hashes = new Map<string, { text: string; hash: string }>();

async function cachedHash(root: string, rel: string, text: string): Promise<string> {
  const key = writeKey(root, rel);
  const known = hashes.get(key);
  if (known?.text === text) return known.hash;
  const hash = await contentHash(text);
  hashes.set(key, { text, hash });
  return hash;
}

// Any text the application did not write itself counts as an outside edit, a page seen for
// the first time included. Pages being written by the application are left as they are.
export async function syncEditAttribution(
  root: string,
  pages: { rel: string; content: string }[],
): Promise<Map<string, WikiPageAttribution>> {
  const rows = await pageStateDb.select<AttributionRow>(
    "SELECT rel, last_seen_hash, edited_by_user, edited_by_ai FROM wiki_page_state WHERE root = ?",
    [root],
  );
  const byRel = new Map(rows.map((r) => [r.rel, r]));
  const result = new Map<string, WikiPageAttribution>(
    rows.map((r) => [r.rel, { user: r.edited_by_user === 1, ai: r.edited_by_ai === 1 }]),
  );
  const now = Date.now();
  const statements = [];
  for (const { rel, content } of pages) {
    if (writesInFlight.has(writeKey(root, rel))) continue;
    const hash = await cachedHash(root, rel, content);
    const row = byRel.get(rel);
    if (!row) {
      statements.push({
        sql:
          "INSERT INTO wiki_page_state (root, rel, last_seen_hash, edited_by_user, edited_by_ai, updated_at) " +
          "VALUES (?, ?, ?, 0, 1, ?)",
        params: [root, rel, hash, now],
      });
      result.set(rel, { user: false, ai: true });
    } else if (row.last_seen_hash !== hash) {
      statements.push({
        sql: "UPDATE wiki_page_state SET last_seen_hash = ?, edited_by_ai = 1, updated_at = ? WHERE root = ? AND rel = ?",
        params: [hash, now, root, rel],
      });
      result.set(rel, { user: row.edited_by_user === 1, ai: true });
    }
  }
  await pageStateDb.executeBatch(statements);
  return result;
}

interface ReviewRow extends Row {
  rel: string;
  review_snapshot: string | null;
  reviewed_at: number | null;
}

const reviewState = (r: ReviewRow): WikiReviewState => ({
  rel: r.rel,
  reviewSnapshot: r.review_snapshot,
  reviewedAt: r.reviewed_at,
});

export async function loadReviewState(root: string, rel: string): Promise<WikiReviewState | null> {
  const rows = await pageStateDb.select<ReviewRow>(
    "SELECT rel, review_snapshot, reviewed_at FROM wiki_page_state WHERE root = ? AND rel = ?",
    [root, rel],
  );
  const [row] = rows;
  return row ? reviewState(row) : null;
}

export async function loadReviewStates(root: string): Promise<Map<string, WikiReviewState>> {
  const rows = await pageStateDb.select<ReviewRow>(
    "SELECT rel, review_snapshot, reviewed_at FROM wiki_page_state WHERE root = ?",
    [root],
  );
  return new Map(rows.map((r) => [r.rel, reviewState(r)]));
}

// The hash and the edit flags only matter for a new row.
export async function saveReviewSnapshot(
  root: string,
  rel: string,
  snapshot: string,
  now: number,
): Promise<void> {
  await pageStateDb.executeBatch([
    {
      sql:
        "INSERT INTO wiki_page_state (root, rel, last_seen_hash, edited_by_user, edited_by_ai, review_snapshot, reviewed_at, updated_at) " +
        "VALUES (?, ?, ?, 0, 0, ?, ?, ?) ON CONFLICT(root, rel) DO UPDATE SET review_snapshot = excluded.review_snapshot, " +
        "reviewed_at = excluded.reviewed_at, updated_at = excluded.updated_at",
      params: [root, rel, await contentHash(snapshot), snapshot, now, now],
    },
  ]);
}

export function markPageSeen(root: string, rel: string, text: string): Promise<void> {
  return saveReviewSnapshot(root, rel, text, Date.now());
}
