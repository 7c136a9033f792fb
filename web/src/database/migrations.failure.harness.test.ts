// Real migrations that fail on the data they meet: the open reports the error, the database
// stays at the last version that succeeded, and once the data is mended the next open goes on
// from there. Also the drift heal over the real list.
import { afterEach, describe, expect, test, vi } from "vitest";
import { Database } from "@/lib/shell";
import { harness, installHarness, restartHarness } from "../../test/harness";
import { runMigrations } from "./migrate";
import {
  MIGRATING_TEST_TIMEOUT_MS,
  insertRows,
  migrationsThrough,
  schemaVersion,
  tableNames,
} from "./testing/fixtures";
import { readSchema, type SchemaShape } from "./testing/schema-snapshot";
import golden from "./schema.golden.json";

const uninstall: (() => void)[] = [];
afterEach(() => {
  for (const u of uninstall.splice(0)) u();
  vi.restoreAllMocks();
});

// A new page load on the same folder: fresh module instances, so getDatabase opens again.
async function nextPageLoad() {
  vi.resetModules();
  const shell = await import("@/lib/shell");
  const events = await import("@/lib/shell/event");
  uninstall.push(
    installHarness(harness(), {
      setTransport: shell.setTransport,
      dispatchMessage: events.dispatchMessage,
    }),
  );
  return import("./index");
}

/** The application's database file, left at `version` by an earlier release. */
async function appDatabaseAt(version: number): Promise<Database> {
  await restartHarness();
  const db = await Database.load("sqlite:ostrelume.db");
  await runMigrations(db, migrationsThrough(version));
  return db;
}

const columns = async (db: Database, table: string) =>
  (await db.select<{ name: string }>("SELECT name FROM pragma_table_info(?)", [table])).map(
    (c) => c.name,
  );

describe("a migration that fails on existing data", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  test("a wrapped migration is rolled back whole and retried by the next open", async () => {
    const db = await appDatabaseAt(20);
    const project = (id: string) => ({
      id,
      name: id,
      source_topic_id: "topic-1",
      created_at: 1,
      updated_at: 1,
    });
    await insertRows(db, "projects", [project("p1"), project("p2")]);

    const page = await nextPageLoad();
    await expect(page.getDatabase()).rejects.toThrow(
      /^Migration v21 failed: .*UNIQUE constraint failed: projects\.source_topic_id/,
    );
    expect(await schemaVersion(db)).toBe(20);
    // Its ADD COLUMN went with the failed index.
    expect(await columns(db, "projects")).not.toContain("is_deleted");

    await db.execute("DELETE FROM projects WHERE id = 'p2'");
    const opened = await page.getDatabase();
    expect(await schemaVersion(opened)).toBe(104);
    expect(await opened.select("SELECT id, is_deleted FROM projects")).toEqual([
      { id: "p1", is_deleted: 0 },
    ]);
  });

  test("a self-transactional migration leaves the tables it was rebuilding as they were", async () => {
    const db = await appDatabaseAt(52);
    await insertRows(db, "agent_conversations", [{ id: "c1", created_at: 1, updated_at: 1 }]);
    const session = (id: string) => ({
      research_session_id: id,
      task_id: "t1",
      conversation_id: "c1",
      status: "active",
      created_at: 1,
      updated_at: 1,
    });
    await insertRows(db, "agent_research_sessions", [session("s1"), session("s2")]);
    await insertRows(db, "agent_research_state", [
      { research_session_id: "s1", question_id: "q", updated_at: 1 },
    ]);

    const page = await nextPageLoad();
    // Passed on as the bridge reported it.
    await expect(page.getDatabase()).rejects.toMatch(
      /UNIQUE constraint failed: agent_research_sessions\.task_id/,
    );
    expect(await schemaVersion(db)).toBe(52);
    expect(await columns(db, "agent_research_sessions")).not.toContain("contract");
    expect((await tableNames(db)).filter((t) => t.endsWith("_old"))).toEqual([]);
    expect(await db.select("SELECT count(*) AS n FROM agent_research_state")).toEqual([{ n: 1 }]);

    await db.execute(
      "UPDATE agent_research_sessions SET status = 'cancelled' WHERE research_session_id = 's2'",
    );
    const opened = await page.getDatabase();
    expect(await schemaVersion(opened)).toBe(104);
    expect(await opened.select("PRAGMA foreign_keys")).toEqual([{ foreign_keys: 1 }]);
  });
});

describe(
  "the drift heal over the real migration list",
  { timeout: MIGRATING_TEST_TIMEOUT_MS },
  () => {
    test("re-creates missing current tables in their version 104 shape and never a dropped or rebuilt one", async () => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      const db = await appDatabaseAt(104);
      await db.execute(
        "DROP TABLE wiki_page_state; DROP TABLE books; DROP TABLE feed_items; DROP TABLE canvas_presentation_aspects;",
      );

      await runMigrations(db);
      expect(warn.mock.calls).toEqual([
        ["[migrate] v1 漂移自愈：补建表 books"],
        ["[migrate] v98 漂移自愈：补建表 wiki_page_state"],
        ["[migrate] v102 漂移自愈：补建表 feed_items"],
      ]);
      expect(await schemaVersion(db)).toBe(104);
      const { tables } = await readSchema(db);
      const expected = golden as unknown as SchemaShape;
      expect(tables.books).toEqual(expected.tables.books);
      expect(tables.wiki_page_state).toEqual(expected.tables.wiki_page_state);
      // With the index a later migration gave it.
      expect(tables.feed_items).toEqual(expected.tables.feed_items);
      expect(tables.canvas_presentation_aspects).toBeUndefined();
    });
  },
);
