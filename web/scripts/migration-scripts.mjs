// Writes the SQL that the page sends when it opens a new database file and migrates it:
// its opening pragmas, then each migration wrapped as the runner wraps it. Native test
// suites replay the list to get a database at the newest schema from the same migrations.
// Usage (inside web/): node scripts/migration-scripts.mjs OUT.json
import { writeFileSync } from "node:fs";
import path from "node:path";
import { runnerImport } from "vite";

const out = process.argv[2];
if (!out) {
  console.error("usage: node scripts/migration-scripts.mjs OUT.json");
  process.exit(2);
}

const web = path.resolve(import.meta.dirname, "..");
const load = (file) =>
  runnerImport(path.join(web, file), {
    configFile: path.join(web, "vite.config.ts"),
    logLevel: "silent",
  }).then((r) => r.module);
const { MIGRATIONS } = await load("src/database/migrations.ts");
const { isSelfTransactional } = await load("src/database/parse.ts");

// As open.ts and migrate.ts send them to a file that holds nothing yet.
const scripts = [
  "PRAGMA foreign_keys = ON",
  "PRAGMA journal_mode = WAL",
  "PRAGMA busy_timeout = 5000",
  "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL DEFAULT 0)",
  "INSERT INTO schema_version VALUES (0)",
];
for (const m of MIGRATIONS) {
  if (isSelfTransactional(m.sql))
    scripts.push(m.sql, `UPDATE schema_version SET version = ${m.version}`);
  else
    scripts.push(
      `BEGIN IMMEDIATE;\n${m.sql}\nUPDATE schema_version SET version = ${m.version};\nCOMMIT;`,
    );
}
const version = MIGRATIONS.length > 0 ? MIGRATIONS[MIGRATIONS.length - 1].version : 0;
writeFileSync(out, JSON.stringify({ version, scripts }, null, 1) + "\n");
