// The first open of an empty database in the page as it starts (load, the three settings, all
// migrations to the newest version and the drift check), against the sqlite3 command line
// running the same statements on an empty file in the same folder, in one process, its start
// taken off; runs alternate which side goes first.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { repo, startApp } from "../../e2e/lib/app.mjs";
import { alternate, median, summary } from "../lib/timing.mjs";

const RUNS = Number(process.env.RUNS ?? 5);

// The migration list and the runner's classification rule, compiled from the front end's sources.
function compiledMigrations() {
  const out = mkdtempSync(path.join(tmpdir(), "vantle-bench-migrate-"));
  const web = path.join(repo, "web");
  execFileSync(path.join(web, "node_modules/.bin/tsc"), [
    "--outDir", out, "--module", "commonjs", "--moduleResolution", "node", "--target", "es2022",
    "--skipLibCheck", "--types", "node",
    path.join(web, "src/database/migrations.ts"), path.join(web, "src/database/parse.ts"),
  ], { cwd: web });
  const require = createRequire(import.meta.url);
  const { MIGRATIONS } = require(path.join(out, "migrations.js"));
  const { isSelfTransactional } = require(path.join(out, "parse.js"));
  rmSync(out, { recursive: true, force: true });
  return { MIGRATIONS, isSelfTransactional };
}

// What the page sends for an empty file, as one script: the settings, the version table and
// every migration, each wrapped in its own transaction as the runner wraps it.
function peerScript({ MIGRATIONS, isSelfTransactional }) {
  const parts = [
    "PRAGMA foreign_keys = ON;",
    "PRAGMA journal_mode = WAL;",
    "PRAGMA busy_timeout = 5000;",
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL DEFAULT 0);",
    "INSERT INTO schema_version VALUES (0);",
  ];
  for (const m of MIGRATIONS) {
    if (isSelfTransactional(m.sql)) parts.push(m.sql, `UPDATE schema_version SET version = ${m.version};`);
    else parts.push(`BEGIN IMMEDIATE;\n${m.sql}\nUPDATE schema_version SET version = ${m.version};\nCOMMIT;`);
  }
  return parts.join("\n") + "\n";
}

function sqliteMs(file, input) {
  const start = process.hrtime.bigint();
  const r = spawnSync("sqlite3", ["-bail", file], { input, encoding: "utf8" });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(`sqlite3 failed: ${r.stderr}`);
  return ms;
}

// The statements' own time: a trivial run on a file of its own takes off the process start.
function runPeer(script, file) {
  const base = sqliteMs(`${file}-base`, "SELECT 1;");
  const ms = Math.max(0, sqliteMs(file, script) - base);
  const version = spawnSync("sqlite3", [file, "SELECT version FROM schema_version"], { encoding: "utf8" }).stdout.trim();
  if (version !== String(LAST)) throw new Error(`sqlite3 reached version ${version}`);
  return ms;
}

// The page opens the database as it starts, on a fresh profile's empty file: the span of
// that open, which the page records under "vantle:database-open".
async function runPage() {
  const app = await startApp({ env: {} });
  try {
    await app.session.waitFor(
      `return performance.getEntriesByName("vantle:database-open").length > 0`,
      { timeoutMs: 60000 },
    );
    const r = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const [entry] = performance.getEntriesByName("vantle:database-open");
       window.__vantle_e2e.getDatabase().then(async (db) => {
         const [row] = await db.select("SELECT version FROM schema_version");
         done({ ms: entry.duration, version: row.version });
       }, (e) => done({ error: String(e) }));`,
    );
    if (r.error || r.version !== LAST) throw new Error(`page open failed: ${r.error ?? `version ${r.version}`}`);
    return { ms: r.ms };
  } finally {
    await app.stop();
  }
}

const compiled = compiledMigrations();
// The version both sides must reach: the list's last.
const LAST = compiled.MIGRATIONS.at(-1).version;
const script = peerScript(compiled);
const peerRun = () => {
  const folder = mkdtempSync(path.join(tmpdir(), "vantle-bench-peer-"));
  try {
    return runPeer(script, path.join(folder, "peer.db"));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
};
// Each run gets a fresh profile; the peer writes its file in the same kind of folder.
const { a: page, b: peer } = await alternate(RUNS, async () => (await runPage()).ms, peerRun);
console.log(`page first open to v${LAST}   median ${median(page).toFixed(1)} ms  min ${Math.min(...page).toFixed(1)} ms`);
console.log(`sqlite3 same statements   median ${median(peer).toFixed(1)} ms  min ${Math.min(...peer).toFixed(1)} ms`);
summary("first open of an empty database", "sqlite3, same statements", median(page) / median(peer), "<= 3");
