// Reading-time rows: the latest visit of each chapter of a book (`chapter_read_status`) and
// the active seconds of each local day (`daily_reading_stats`). Nothing in the application
// reads them back. Outside the desktop shell nothing is written.
import { getDatabase } from "@/database";
import { isDesktopApp } from "@/lib/shell";

export interface ChapterReadStatus {
  bookId: string;
  // The chapter key: the last path segment of the chapter's href.
  chapterHref: string;
  // Seconds of the latest visit; not summed over visits.
  readSeconds: number;
  isRead: boolean;
  lastActiveAt: number;
}

export async function upsertChapterReadStatus(status: ChapterReadStatus): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO chapter_read_status (book_id, chapter_href, read_seconds, is_read, last_active_at) " +
      "VALUES (?, ?, ?, ?, ?) ON CONFLICT(book_id, chapter_href) DO UPDATE SET " +
      "read_seconds = excluded.read_seconds, is_read = excluded.is_read, last_active_at = excluded.last_active_at",
    [
      status.bookId,
      status.chapterHref,
      status.readSeconds,
      status.isRead ? 1 : 0,
      status.lastActiveAt,
    ],
  );
}

// Adds to the day's row, or starts it.
export async function addDailyActiveSeconds(
  day: string,
  seconds: number,
  at: number,
): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO daily_reading_stats (day, active_seconds, updated_at) VALUES (?, ?, ?) " +
      "ON CONFLICT(day) DO UPDATE SET active_seconds = active_seconds + excluded.active_seconds, " +
      "updated_at = excluded.updated_at",
    [day, seconds, at],
  );
}
