import { mkdirSync, rmSync } from "node:fs";
import path from "node:path";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { freshPageLoad, harness } from "../../test/harness";

// Each test starts with a new page load: a fresh memo, a fresh harness and folder.
async function pageLoad() {
  await freshPageLoad();
  return import("./index");
}

const loads = () => harness().calls.filter((c) => c.command === "plugin:sql|load");

describe("getDatabase", () => {
  beforeEach(() => vi.restoreAllMocks());

  it("opens once for concurrent first callers, with the three settings, in the configuration folder", async () => {
    const { getDatabase } = await pageLoad();
    const [a, b] = await Promise.all([getDatabase(), getDatabase()]);
    expect(a).toBe(b);
    expect(await getDatabase()).toBe(a);
    expect(loads()).toEqual([{ command: "plugin:sql|load", args: { db: "sqlite:ostrelume.db" } }]);
    const pragmas = harness()
      .calls.map((c) => (c.args as { query?: string }).query ?? "")
      .filter((q) => /^PRAGMA [^;\n]*$/.test(q));
    expect(pragmas).toEqual([
      "PRAGMA foreign_keys = ON",
      "PRAGMA journal_mode = WAL",
      "PRAGMA busy_timeout = 5000",
    ]);
    expect(await a.select("PRAGMA journal_mode")).toEqual([{ journal_mode: "wal" }]);
    expect(await a.select("SELECT count(*) AS n FROM schema_version")).toEqual([{ n: 1 }]);
  });

  it("hands every waiting caller the same failure and opens again on the next call", async () => {
    const { getDatabase } = await pageLoad();
    // A folder where the file should be: the open fails.
    const blocker = path.join(harness().dirs.config, "ostrelume.db");
    mkdirSync(blocker, { recursive: true });
    const results = await Promise.allSettled([getDatabase(), getDatabase()]);
    expect(results).toEqual([
      { status: "rejected", reason: "unable to open database file" },
      { status: "rejected", reason: "unable to open database file" },
    ]);
    rmSync(blocker, { recursive: true });
    const db = await getDatabase();
    expect(await db.select("SELECT 1 AS one")).toEqual([{ one: 1 }]);
    expect(loads()).toHaveLength(2);
  });
});

describe("executeBatch", () => {
  it("runs the batch command as one transaction and rejects with its text", async () => {
    const { getDatabase, executeBatch } = await pageLoad();
    await expect(executeBatch([{ sql: "SELECT 1" }])).rejects.toBe(
      "Database not loaded: sqlite:ostrelume.db",
    );
    const db = await getDatabase();
    await db.execute("CREATE TABLE state (k TEXT PRIMARY KEY, v INTEGER NOT NULL)");
    await executeBatch([]);
    await executeBatch([
      { sql: "INSERT INTO state VALUES (?, ?)", params: ["a", 1] },
      { sql: "INSERT INTO state VALUES (?, ?)", params: ["b", 2] },
    ]);
    await expect(
      executeBatch([
        { sql: "UPDATE state SET v = ? WHERE k = ?", params: [10, "a"] },
        { sql: "UPDATE state SET v = ? WHERE k = ?", params: [20, "missing"], expected_rows: 1 },
      ]),
    ).rejects.toBe("第 2 条语句 CAS 未命中：预期影响 1 行，实际影响 0 行");
    await expect(
      executeBatch([{ sql: "INSERT INTO state VALUES (?, ?)", params: ["c", null] }]),
    ).rejects.toBe("第 1 条语句失败：NOT NULL constraint failed: state.v");
    expect(await db.select("SELECT k, v FROM state ORDER BY k")).toEqual([
      { k: "a", v: 1 },
      { k: "b", v: 2 },
    ]);
  });
});
