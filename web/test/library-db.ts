// The page's database with an empty library, and rows inserted by column name, for suites
// that run the library's repositories and stores against the real bridge.
import { getDatabase } from "@/database";
import { insertRows } from "@/database/testing/fixtures";
import type { Database } from "@/lib/shell";

const LIBRARY_TABLES = [
  "translations",
  "reading_progress",
  "content_raw",
  "transcript_segments",
  "books",
  "topics",
  "settings",
];

export async function emptyLibrary(): Promise<Database> {
  const db = await getDatabase();
  for (const table of LIBRARY_TABLES) await db.execute(`DELETE FROM ${table}`);
  return db;
}

export async function insertRow(table: string, row: Record<string, unknown>): Promise<void> {
  await insertRows(await getDatabase(), table, [row]);
}

// A books row: an EPUB created at `createdAt` unless the row says otherwise.
export async function insertBook(id: string, row: Record<string, unknown> = {}): Promise<void> {
  await insertRow("books", {
    id,
    file_path: `/books/${id}.epub`,
    title: id,
    created_at: 1,
    ...row,
  });
}

export async function insertTopic(
  id: string,
  name: string,
  row: Record<string, unknown> = {},
): Promise<void> {
  await insertRow("topics", { id, name, created_at: 1, updated_at: 1, ...row });
}
