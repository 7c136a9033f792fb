// Builders for migration tests: a database at version N, rows inserted by column name.
import { MIGRATIONS } from "../migrations";
import { Database } from "@/lib/shell";
import type { SchemaMigration } from "../types";

/**
 * Time allowed to a test that migrates whole databases: each run commits about a hundred
 * times, and on a busy disk every commit's sync can take many milliseconds.
 */
export const MIGRATING_TEST_TIMEOUT_MS = 60_000;

let files = 0;

/** A new, empty database file in the harness's folder. */
export function freshDatabase(): Promise<Database> {
  return Database.load(`sqlite:migrations-${++files}.db`);
}

/** The migrations up to and including `version`, as a database written by that release had them. */
export function migrationsThrough(version: number): SchemaMigration[] {
  return MIGRATIONS.filter((m) => m.version <= version);
}

/** The last migration version below `version` (so a fixture can stop just before a migration). */
export function versionBefore(version: number): number {
  return MIGRATIONS.filter((m) => m.version < version).at(-1)?.version ?? 0;
}

export async function insertRows(
  db: Database,
  table: string,
  rows: Record<string, unknown>[],
): Promise<void> {
  for (const row of rows) {
    const columns = Object.keys(row);
    await db.execute(
      `INSERT INTO ${table} (${columns.join(", ")}) VALUES (${columns.map(() => "?").join(", ")})`,
      Object.values(row),
    );
  }
}

export async function schemaVersion(db: Database): Promise<number> {
  const [row] = await db.select<{ version: number }>("SELECT version FROM schema_version");
  return row!.version;
}

export async function tableNames(db: Database): Promise<string[]> {
  const rows = await db.select<{ name: string }>(
    "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
  );
  return rows.map((r) => r.name);
}
