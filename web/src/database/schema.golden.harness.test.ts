// A migrated database against the hand-written description of the version 104 schema: from an
// empty file, and from databases that earlier releases left at intermediate versions.
import { afterEach, describe, expect, test, vi } from "vitest";
import { Database } from "@/lib/shell";
import { harness } from "../../test/harness";
import { runMigrations } from "./migrate";
import { MIGRATING_TEST_TIMEOUT_MS, migrationsThrough, schemaVersion } from "./testing/fixtures";
import { readSchema, type SchemaShape } from "./testing/schema-snapshot";
import golden from "./schema.golden.json";

const expected = golden as unknown as SchemaShape;

afterEach(() => vi.restoreAllMocks());

async function expectGoldenSchema(db: Database): Promise<void> {
  const actual = await readSchema(db);
  expect(actual.violations).toEqual([]);
  expect(Object.keys(actual.tables).sort()).toEqual(Object.keys(expected.tables).sort());
  for (const [name, table] of Object.entries(expected.tables))
    expect.soft(actual.tables[name], name).toEqual(table);
  expect(actual.virtualTables).toEqual(expected.virtualTables);
}

function healQueries(from: number): number {
  return harness()
    .calls.slice(from)
    .filter((c) =>
      String((c.args as { query?: unknown }).query).startsWith("SELECT name FROM sqlite_master"),
    ).length;
}

describe("the version 104 schema", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  test("an empty file migrates to 104 with exactly the described tables and nothing to heal", async () => {
    const warn = vi.spyOn(console, "warn");
    const db = await Database.load("sqlite:golden-empty.db");
    const sent = harness().calls.length;
    await runMigrations(db);
    expect(await schemaVersion(db)).toBe(104);
    expect(warn).not.toHaveBeenCalled();
    // One look per migration the heal watches, and nothing re-created.
    expect(healQueries(sent)).toBe(21);
    await expectGoldenSchema(db);
    // 49 tables, the full-text table and schema_version itself.
    expect(Object.keys(expected.tables)).toHaveLength(50);
    expect(Object.keys(expected.virtualTables)).toEqual(["chunk_fts"]);
  });

  // Versions just before the rebuilds and the self-transactional steps, and some between.
  test.each([1, 14, 19, 29, 34, 52, 53, 67, 90, 94, 98, 102, 103])(
    "a database that an earlier release left at version %i reaches the same schema on its next open",
    async (version) => {
      const warn = vi.spyOn(console, "warn");
      const name = `sqlite:golden-from-${version}.db`;
      await runMigrations(await Database.load(name), migrationsThrough(version));
      // Loading the file again is a new open: the page connection starts afresh.
      const db = await Database.load(name);
      expect(await schemaVersion(db)).toBe(version);
      await runMigrations(db);
      expect(await schemaVersion(db)).toBe(104);
      expect(warn).not.toHaveBeenCalled();
      await expectGoldenSchema(db);
    },
  );
});
