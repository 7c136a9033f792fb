import { afterEach, describe, expect, it, vi } from "vitest";
import { Database } from "@/lib/shell";
import { harness } from "../../test/harness";
import { healSchemaDrift, lastDropVersions, runMigrations } from "./migrate";
import { freshDatabase, tableNames } from "./testing/fixtures";
import type { SchemaMigration } from "./types";

// A small history with every kind of migration the runner tells apart.
const HISTORY: SchemaMigration[] = [
  {
    version: 1,
    sql:
      "CREATE TABLE IF NOT EXISTS books (id TEXT PRIMARY KEY, title TEXT NOT NULL);\n" +
      "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
  },
  { version: 2, sql: "-- where it came from\nALTER TABLE books ADD COLUMN source_url TEXT;" },
  {
    version: 3,
    sql:
      "CREATE TABLE IF NOT EXISTS topics (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE);\n" +
      "ALTER TABLE books ADD COLUMN topic_id TEXT REFERENCES topics(id);\n" +
      "CREATE INDEX IF NOT EXISTS idx_books_topic ON books(topic_id);",
  },
  { version: 5, sql: "CREATE TABLE IF NOT EXISTS old_cache (k TEXT);" },
  {
    version: 6,
    sql:
      "PRAGMA foreign_keys = OFF;\nBEGIN;\nINSERT INTO settings VALUES ('seeded', '1');\n" +
      "UPDATE schema_version SET version = 6;\nCOMMIT;\nPRAGMA foreign_keys = ON;",
  },
  {
    version: 7,
    sql: "DROP TABLE IF EXISTS old_cache;\nCREATE INDEX IF NOT EXISTS idx_books_title ON books(title);",
  },
  { version: 8, sql: "ALTER TABLE settings ADD COLUMN updated_at INTEGER;" },
];

async function version(db: Database): Promise<number[]> {
  return (await db.select<{ version: number }>("SELECT version FROM schema_version")).map(
    (r) => r.version,
  );
}

async function shape(db: Database, table: string): Promise<string[]> {
  const rows = await db.select<{ sql: string }>(
    "SELECT sql FROM sqlite_master WHERE tbl_name = ? ORDER BY type <> 'table', name",
    [table],
  );
  return rows.map((r) => r.sql);
}

describe("the migration runner against the real bridge", () => {
  afterEach(() => vi.restoreAllMocks());

  it("migrates a new file in order, once, with nothing to heal", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const db = await freshDatabase();
    await runMigrations(db, HISTORY);
    expect(await version(db)).toEqual([8]);
    expect(await tableNames(db)).toEqual(["books", "schema_version", "settings", "topics"]);
    expect(await db.select("SELECT key, value FROM settings")).toEqual([
      { key: "seeded", value: "1" },
    ]);
    // A second open applies nothing: the self-transactional insert would fail if re-run.
    const before = harness().calls.length;
    await runMigrations(db, HISTORY);
    const sent = harness()
      .calls.slice(before)
      .map((c) => (c.args as { query?: string }).query ?? c.command);
    expect(sent.filter((q) => /BEGIN|INSERT|ALTER/.test(q))).toEqual([]);
    expect(sent.some((q) => q === "plugin:sql|load")).toBe(false);
    expect(warn).not.toHaveBeenCalled();
  });

  it("treats an add-column migration whose columns exist as applied", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const db = await freshDatabase();
    await runMigrations(db, HISTORY.slice(0, 1));
    await db.execute("ALTER TABLE books ADD COLUMN source_url TEXT");
    await runMigrations(db, HISTORY);
    expect(warn).toHaveBeenCalledWith(
      "[migrate] v2 列已存在（重放场景），视为已应用: duplicate column name: source_url",
    );
    expect(await version(db)).toEqual([8]);
  });

  it("fails a mixed migration whose column exists, keeping earlier versions and nothing of it", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const db = await freshDatabase();
    await runMigrations(db, HISTORY.slice(0, 2));
    await db.execute("ALTER TABLE books ADD COLUMN topic_id TEXT");
    await expect(runMigrations(db, HISTORY)).rejects.toThrow(
      new Error("Migration v3 failed: duplicate column name: topic_id"),
    );
    expect(await version(db)).toEqual([2]);
    // v3 began with a CREATE that was rolled back with it; later versions never ran.
    expect(await tableNames(db)).toEqual(["books", "schema_version", "settings"]);
    // The connection is usable at once: the next open tries again.
    await db.execute("ALTER TABLE books DROP COLUMN topic_id");
    await runMigrations(db, HISTORY);
    expect(await version(db)).toEqual([8]);
  });

  it("runs a migration that mentions BEGIN anywhere as its own, without wrapper or ROLLBACK", async () => {
    const db = await freshDatabase();
    const own: SchemaMigration[] = [
      {
        version: 1,
        sql: "-- Begin: two tables, the second already there\nCREATE TABLE a (x);\nCREATE TABLE a (x);",
      },
    ];
    const before = harness().calls.length;
    await expect(runMigrations(db, own)).rejects.toBe("table a already exists");
    const sent = harness()
      .calls.slice(before)
      .map((c) => (c.args as { query?: string }).query);
    expect(sent).toContain(own[0]!.sql);
    expect(sent).not.toContain("ROLLBACK;");
    expect(await tableNames(db)).toEqual(["a", "schema_version"]);
    expect(await version(db)).toEqual([0]);
  });

  it("leaves no transaction open after a failed self-transactional migration", async () => {
    const db = await freshDatabase();
    const broken: SchemaMigration[] = [
      { version: 1, sql: "BEGIN;\nCREATE TABLE t (x);\nINSERT INTO nowhere VALUES (1);\nCOMMIT;" },
    ];
    await expect(runMigrations(db, broken)).rejects.toBe("no such table: nowhere");
    expect(await tableNames(db)).toEqual(["schema_version"]);
    // A wrapped migration can begin its own transaction right after.
    await runMigrations(db, [{ version: 1, sql: "CREATE TABLE IF NOT EXISTS t (x);" }]);
    expect(await version(db)).toEqual([1]);
  });

  it("re-creates a missing table in its current shape and leaves dropped tables gone", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const db = await freshDatabase();
    await runMigrations(db, HISTORY);
    const books = await shape(db, "books");
    const settings = await shape(db, "settings");
    await db.execute("INSERT INTO settings (key, value) VALUES ('k', 'v')");
    await db.execute("DROP TABLE books; DROP TABLE settings;");

    await runMigrations(db, HISTORY);
    expect(warn.mock.calls).toEqual([["[migrate] v1 漂移自愈：补建表 books, settings"]]);
    // With the columns of v2, v3 and v8 and the indexes of v3 and v7, as a fresh database has them.
    expect(await shape(db, "books")).toEqual(books);
    expect(await shape(db, "settings")).toEqual(settings);
    expect(books.join("\n")).toMatch(
      /topic_id TEXT REFERENCES topics\(id\)[\s\S]*idx_books_title[\s\S]*idx_books_topic/,
    );
    expect(await tableNames(db)).not.toContain("old_cache");
    expect(await version(db)).toEqual([8]);
    // The scratch database the shapes were read from is closed again.
    expect(harness().calls).toContainEqual({
      command: "plugin:sql|close",
      args: { db: "sqlite::memory:" },
    });
  });

  it("names only the missing tables of a migration and looks only at create-only migrations", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const db = await freshDatabase();
    await runMigrations(db, HISTORY);
    await db.execute("DROP TABLE settings; DROP TABLE topics;");
    const before = harness().calls.length;
    await healSchemaDrift(db, 8, HISTORY);
    // topics comes from v3, which also alters a table: outside the heal.
    expect(warn.mock.calls).toEqual([["[migrate] v1 漂移自愈：补建表 settings"]]);
    const probes = harness()
      .calls.slice(before)
      .map((c) => c.args as { query?: string; values?: unknown[] })
      .filter((a) => a.query?.startsWith("SELECT name FROM sqlite_master"));
    expect(probes).toEqual([
      {
        db: db.path,
        query: "SELECT name FROM sqlite_master WHERE type='table' AND name IN (?, ?)",
        values: ["books", "settings"],
      },
    ]);
    expect(await tableNames(db)).toEqual(["books", "schema_version", "settings"]);
  });

  it("remembers the last migration that drops each table", () => {
    const history: SchemaMigration[] = [
      { version: 1, sql: "CREATE TABLE IF NOT EXISTS a (x);" },
      { version: 4, sql: "DROP TABLE a; DROP TABLE IF EXISTS b;" },
      { version: 9, sql: "DROP TABLE `a`;" },
    ];
    expect(lastDropVersions(8, history)).toEqual(
      new Map([
        ["a", 4],
        ["b", 4],
      ]),
    );
    expect(lastDropVersions(9, history)).toEqual(
      new Map([
        ["a", 9],
        ["b", 4],
      ]),
    );
  });
});
