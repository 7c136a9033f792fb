// The reading-time rows through the real bridge: a chapter keeps its latest visit, a day adds up.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { emptyLibrary, insertBook } from "../../test/library-db";
import { addDailyActiveSeconds, upsertChapterReadStatus } from "./reading-status-repository";

beforeAll(async () => {
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

beforeEach(async () => {
  const db = await emptyLibrary();
  await db.execute("DELETE FROM daily_reading_stats");
  await insertBook("b1");
});

describe("reading-time rows", () => {
  it("replaces a chapter's visit instead of summing it", async () => {
    await upsertChapterReadStatus({
      bookId: "b1",
      chapterHref: "ch1.xhtml",
      readSeconds: 0,
      isRead: true,
      lastActiveAt: 10,
    });
    await upsertChapterReadStatus({
      bookId: "b1",
      chapterHref: "ch1.xhtml",
      readSeconds: 12,
      isRead: false,
      lastActiveAt: 20,
    });
    await upsertChapterReadStatus({
      bookId: "b1",
      chapterHref: "ch2.xhtml",
      readSeconds: 40,
      isRead: true,
      lastActiveAt: 30,
    });
    const db = await getDatabase();
    expect(
      await db.select(
        "SELECT chapter_href, read_seconds, is_read, last_active_at FROM chapter_read_status WHERE book_id = ? ORDER BY chapter_href",
        ["b1"],
      ),
    ).toEqual([
      { chapter_href: "ch1.xhtml", read_seconds: 12, is_read: 0, last_active_at: 20 },
      { chapter_href: "ch2.xhtml", read_seconds: 40, is_read: 1, last_active_at: 30 },
    ]);
  });

  it("adds a day's seconds to its row and starts a new row for a new day", async () => {
    await addDailyActiveSeconds("2026-03-14", 15, 100);
    await addDailyActiveSeconds("2026-03-14", 4, 200);
    await addDailyActiveSeconds("2026-03-15", 2, 300);
    const db = await getDatabase();
    expect(
      await db.select(
        "SELECT day, active_seconds, updated_at FROM daily_reading_stats ORDER BY day",
      ),
    ).toEqual([
      { day: "2026-03-14", active_seconds: 19, updated_at: 200 },
      { day: "2026-03-15", active_seconds: 2, updated_at: 300 },
    ]);
  });
});
