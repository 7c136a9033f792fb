import { describe, expect, it } from "vitest";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { freshPageLoad, harness } from "../../test/harness";

// A fresh page load: the database not yet opened, a new folder.
async function pageLoad() {
  await freshPageLoad();
  const { pageStateDb } = await import("./page-state-db");
  const { getDatabase } = await import("@/database");
  return { pageStateDb, getDatabase };
}

const upsert = (rel: string, hash: string) => ({
  sql:
    "INSERT INTO wiki_page_state (root, rel, last_seen_hash, edited_by_user, edited_by_ai, updated_at) " +
    "VALUES (?, ?, ?, 1, 0, ?) ON CONFLICT(root, rel) DO UPDATE SET last_seen_hash = excluded.last_seen_hash, " +
    "edited_by_user = 1, updated_at = excluded.updated_at",
  params: ["/kb", rel, hash, 1700000000000],
});

// Each test is a fresh page load whose first data access migrates a new database, and
// most run git several times: both are slow on a busy disk.
describe("pageStateDb", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  it("sends a batch as one transaction through the batch command and reads the rows back", async () => {
    const { pageStateDb, getDatabase } = await pageLoad();
    // The batch is the first data access: it opens (and migrates) the database itself.
    await pageStateDb.executeBatch([upsert("a.md", "h1"), upsert("b.md", "h2")]);
    await pageStateDb.executeBatch([upsert("a.md", "h3")]);
    expect(harness().calls.filter((c) => c.command === "db_execute_batch")).toHaveLength(2);
    expect(
      await pageStateDb.select(
        "SELECT rel, last_seen_hash FROM wiki_page_state WHERE root = ? ORDER BY rel",
        ["/kb"],
      ),
    ).toEqual([
      { rel: "a.md", last_seen_hash: "h3" },
      { rel: "b.md", last_seen_hash: "h2" },
    ]);

    await expect(
      pageStateDb.executeBatch([
        upsert("c.md", "h4"),
        { sql: "UPDATE nowhere SET x = 1", params: [] },
      ]),
    ).rejects.toBe("第 2 条语句失败：no such table: nowhere");
    const db = await getDatabase();
    expect(await db.select("SELECT count(*) AS n FROM wiki_page_state")).toEqual([{ n: 2 }]);
  });

  it("sends nothing for an empty batch, and nothing at all outside the desktop shell", async () => {
    const { pageStateDb } = await pageLoad();
    await pageStateDb.executeBatch([]);
    const bootstrap = window.__VANTLE_IPC__;
    delete window.__VANTLE_IPC__;
    try {
      await pageStateDb.executeBatch([upsert("a.md", "h1")]);
      expect(await pageStateDb.select("SELECT 1 AS one")).toEqual([]);
    } finally {
      window.__VANTLE_IPC__ = bootstrap;
    }
    expect(harness().calls).toEqual([]);
  });
});
