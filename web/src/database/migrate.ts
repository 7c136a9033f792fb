// The migration runner: brings the schema to the newest version, then re-creates tables
// that have gone missing from an already migrated database ("drift").
import { Database } from "@/lib/shell";
import { errorText } from "@/lib/error-text";
import { MIGRATIONS } from "./migrations";
import { droppedTables, isSelfTransactional, parseAddColumnOnly, parseCreateOnly } from "./parse";
import type { SchemaMigration } from "./types";

// A private in-memory database, fresh at every load: where the heal rebuilds the schema
// to read the current definitions of the tables it must re-create.
const SCRATCH_URL = "sqlite::memory:";

export async function columnExists(db: Database, table: string, column: string): Promise<boolean> {
  const rows = await db.select<{ name: unknown }>(
    `PRAGMA table_info("${table.replaceAll('"', '""')}")`,
  );
  return rows.some((r) => r.name === column);
}

// A migration whose ALTER TABLE … ADD COLUMN columns all exist already counts as applied
// (a database that got them some other way). Logs and records the version when it does.
async function acceptReplay(
  db: Database,
  migration: SchemaMigration,
  error: string,
): Promise<boolean> {
  const pairs = parseAddColumnOnly(migration.sql);
  if (!pairs) return false;
  const present = await Promise.all(pairs.map((p) => columnExists(db, p.table, p.column)));
  if (!present.every(Boolean)) return false;
  console.warn(`[migrate] v${migration.version} 列已存在（重放场景），视为已应用: ${error}`);
  await db.execute("UPDATE schema_version SET version = ?", [migration.version]);
  return true;
}

// Applies the pending migrations in list order; answers the version reached.
async function applyMigrations(db: Database, migrations: SchemaMigration[]): Promise<number> {
  await db.execute(
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL DEFAULT 0)",
  );
  const [row] = await db.select<{ version: number }>("SELECT version FROM schema_version LIMIT 1");
  if (!row) await db.execute("INSERT INTO schema_version VALUES (0)");
  let current = row ? Number(row.version) : 0;
  for (const migration of migrations) {
    if (migration.version <= current) continue;
    if (isSelfTransactional(migration.sql)) {
      // Its own BEGIN and COMMIT are inside; failures pass on unchanged.
      await db.execute(migration.sql);
      await db.execute("UPDATE schema_version SET version = ?", [migration.version]);
    } else {
      try {
        // The version commits together with the migration; IMMEDIATE keeps other writers out.
        await db.execute(
          `BEGIN IMMEDIATE;\n${migration.sql}\nUPDATE schema_version SET version = ${migration.version};\nCOMMIT;`,
        );
      } catch (e) {
        // No transaction is left open when the failure came before BEGIN or SQLite already
        // rolled it back; the migration's own failure is what is reported.
        await db.execute("ROLLBACK;").catch(() => {});
        const text = errorText(e);
        const replayed =
          text.toLowerCase().includes("duplicate column name") &&
          (await acceptReplay(db, migration, text));
        if (!replayed)
          throw new Error(`Migration v${migration.version} failed: ${text}`, { cause: e });
      }
    }
    current = migration.version;
  }
  return current;
}

// For each table, the highest version not above `version` whose migration drops it.
export function lastDropVersions(
  version: number,
  migrations: SchemaMigration[] = MIGRATIONS,
): Map<string, number> {
  const last = new Map<string, number>();
  for (const m of migrations) {
    if (m.version > version) continue;
    for (const table of droppedTables(m.sql))
      last.set(table, Math.max(last.get(table) ?? 0, m.version));
  }
  return last;
}

// The statements that create each table as the migrations up to `version` leave it (its
// indexes and triggers included), read from a scratch database built by those migrations.
async function currentDefinitions(
  version: number,
  migrations: SchemaMigration[],
): Promise<Map<string, string[]>> {
  const scratch = await Database.load(SCRATCH_URL);
  try {
    await applyMigrations(
      scratch,
      migrations.filter((m) => m.version <= version),
    );
    const rows = await scratch.select<{ tbl_name: string; sql: string }>(
      "SELECT tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type <> 'table', rowid",
    );
    const definitions = new Map<string, string[]>();
    for (const r of rows)
      definitions.set(r.tbl_name, [...(definitions.get(r.tbl_name) ?? []), r.sql]);
    return definitions;
  } finally {
    // The scratch database is in memory: a failed close loses nothing.
    await scratch.close().catch(() => {});
  }
}

// Re-creates the tables of create-only migrations that have gone missing. A table is
// re-created in its current shape (with the columns and indexes later migrations gave
// it), not in the first shape its creating migration wrote, which later writes would not
// fit. Tables a later migration drops are never re-created.
export async function healSchemaDrift(
  db: Database,
  version: number,
  migrations: SchemaMigration[] = MIGRATIONS,
): Promise<void> {
  const lastDrop = lastDropVersions(version, migrations);
  let definitions: Map<string, string[]> | null = null;
  for (const migration of migrations) {
    if (migration.version > version) continue;
    const created = parseCreateOnly(migration.sql);
    if (!created || created.tables.length === 0) continue;
    const kept = created.tables.filter((t) => (lastDrop.get(t) ?? 0) <= migration.version);
    if (kept.length === 0) continue;
    const found = await db.select<{ name: string }>(
      `SELECT name FROM sqlite_master WHERE type='table' AND name IN (${kept.map(() => "?").join(", ")})`,
      kept,
    );
    const names = new Set(found.map((r) => r.name));
    const missing = kept.filter((t) => !names.has(t));
    if (missing.length === 0) continue;
    console.warn(`[migrate] v${migration.version} 漂移自愈：补建表 ${missing.join(", ")}`);
    definitions ??= await currentDefinitions(version, migrations);
    // A table the migrations no longer leave in place (renamed away) has nothing to restore.
    const script = missing.flatMap((t) => definitions?.get(t) ?? []);
    if (script.length === 0) continue;
    try {
      await db.execute(`BEGIN IMMEDIATE;\n${script.join(";\n")};\nCOMMIT;`);
    } catch (e) {
      // Fails only when no transaction is left open; the restore's failure is rethrown.
      await db.execute("ROLLBACK;").catch(() => {});
      throw e;
    }
  }
}

// Runs the pending migrations, then the drift heal with the version they reached.
export async function runMigrations(
  db: Database,
  migrations: SchemaMigration[] = MIGRATIONS,
): Promise<void> {
  const version = await applyMigrations(db, migrations);
  await healSchemaDrift(db, version, migrations);
}
