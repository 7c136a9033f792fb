// The first open of an empty database in the page (load, the three settings, all migrations
// to the newest version and the drift check), against the sqlite3 command line running the same
// statements on an empty file in the same folder, in one process.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { repo, startApp } from "../../e2e/lib/app.mjs";

const RUNS = Number(process.env.RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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

function runPeer(script, file) {
  const start = process.hrtime.bigint();
  const r = spawnSync("sqlite3", ["-bail", file], { input: script, encoding: "utf8" });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(`sqlite3 failed: ${r.stderr}`);
  const version = spawnSync("sqlite3", [file, "SELECT version FROM schema_version"], { encoding: "utf8" }).stdout.trim();
  if (version !== String(LAST)) throw new Error(`sqlite3 reached version ${version}`);
  return ms;
}

async function runPage() {
  const app = await startApp({ env: {} });
  try {
    const folder = path.join(app.dirs.config, "app.vantle.Vantle");
    if (existsSync(path.join(folder, "ostrelume.db"))) {
      throw new Error("the page opened the database during start-up: no first open left to measure");
    }
    const r = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const t = performance.now();
       window.__vantle_e2e.getDatabase().then(async (db) => {
         const ms = performance.now() - t;
         const [row] = await db.select("SELECT version FROM schema_version");
         done({ ms, version: row.version });
       }, (e) => done({ error: String(e) }));`,
    );
    if (r.error || r.version !== LAST) throw new Error(`page open failed: ${r.error ?? `version ${r.version}`}`);
    return { ms: r.ms, folder };
  } finally {
    await app.stop();
  }
}

const compiled = compiledMigrations();
// The version both sides must reach: the list's last.
const LAST = compiled.MIGRATIONS.at(-1).version;
const script = peerScript(compiled);
const page = [];
const peer = [];
for (let i = 0; i < RUNS; i++) {
  // Each run gets a fresh profile; the peer writes its file in the same kind of folder.
  const { ms } = await runPage();
  page.push(ms);
  const folder = mkdtempSync(path.join(tmpdir(), "vantle-bench-peer-"));
  try {
    peer.push(runPeer(script, path.join(folder, "peer.db")));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
console.log(`page first open to v${LAST}   median ${median(page).toFixed(1)} ms  min ${Math.min(...page).toFixed(1)} ms`);
console.log(`sqlite3 same statements   median ${median(peer).toFixed(1)} ms  min ${Math.min(...peer).toFixed(1)} ms`);
console.log(`migrate ratio (median page / median sqlite3): ${(median(page) / median(peer)).toFixed(2)}  (target: page < 1000 ms)`);
