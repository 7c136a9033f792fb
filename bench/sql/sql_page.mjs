// The SQL bridge as the page sees it, inside the real app, against a warm sqlite3
// connection on the same database file (sqlite_peer.py: one process, one open connection,
// only the statements timed):
//   select: the page's select of 10,000 rows x 10 columns, rows rebuilt as objects, against
//           the same query with its rows rebuilt as dicts (`sqlite3 -json` checks the page's
//           rows once);
//   batch:  db_execute_batch of 1,000 upserts from the page, against the same statements
//           with the same parameters in one transaction;
//   answer: a 2.6 MB answer reaching the page the way large answers go, against the same
//           call answered as a plain custom-scheme response (the way every answer went): the
//           channel's POST on the ipc: scheme; and the same call answering 1 KB, the floor no
//           route goes under.
import { spawn, spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { startApp } from "../../e2e/lib/app.mjs";
import { RUNS, alternate, describe, median, summary, timedInPage } from "../lib/timing.mjs";

const ROWS = 10_000;
const BATCH = 1_000;
const BATCH_RUNS = 20;
const SELECT =
  "SELECT id, title, author, lang, summary, score, weight, ratio, count, created_at FROM items";
const UPSERT =
  "INSERT INTO kv (k, v, n) VALUES (?, ?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v, n = excluded.n";

const inPage = (session, script, ...args) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     (async () => { ${script} })().then(done, (e) => done({ error: String(e) }));`,
    ...args,
  );

function checked(r) {
  if (r && r.error) throw new Error(r.error);
  return r;
}

// The warm peer: answers each request's milliseconds, checking how many rows it handled.
function startPeer(file) {
  const peer = spawn(
    "python3",
    [path.join(path.dirname(fileURLToPath(import.meta.url)), "sqlite_peer.py"), file],
    {
      stdio: ["pipe", "pipe", "inherit"],
    },
  );
  const lines = createInterface({ input: peer.stdout })[Symbol.asyncIterator]();
  return {
    async run(request, rows) {
      peer.stdin.write(JSON.stringify(request) + "\n");
      const { value, done } = await lines.next();
      if (done) throw new Error("the sqlite3 peer ended");
      const answer = JSON.parse(value);
      if (answer.rows !== rows) throw new Error(`the sqlite3 peer handled ${answer.rows} rows`);
      return answer.ms;
    },
    stop: () => peer.stdin.end(),
  };
}

const app = await startApp();
let peer;
try {
  const { session, dirs } = app;
  checked(
    await inPage(
      session,
      `const db = await window.__vantle_e2e.getDatabase();
       await db.execute("CREATE TABLE items (id TEXT PRIMARY KEY, title TEXT, author TEXT, lang TEXT, summary TEXT, score REAL, weight REAL, ratio REAL, count INTEGER, created_at INTEGER)");
       await db.execute("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < ${ROWS}) INSERT INTO items SELECT printf('book-%08d', i), '书名 Title number ' || i, 'Author \\"' || (i % 97) || '\\"', 'zh', substr('一段摘要 a summary line that runs on for a while ', 1, 20 + i % 30), i * 0.37, i / 7.0, (i % 13) / 13.0, i % 1000, 1700000000000 + i FROM r");
       await db.execute("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL, n INTEGER NOT NULL)");
       return db.path;`,
    ),
  );
  const file = path.join(dirs.config, "app.vantle.Vantle", "ostrelume.db");
  peer = startPeer(file);
  await peer.run({ select: SELECT }, ROWS);

  // select
  const pageRows = checked(
    await inPage(
      session,
      `const db = await window.__vantle_e2e.getDatabase();
       return JSON.stringify(await db.select(args[0]));`,
      SELECT,
    ),
  );
  const cli = spawnSync("sqlite3", ["-json", file, SELECT], {
    encoding: "utf8",
    maxBuffer: 1 << 28,
  });
  if (cli.status !== 0) throw new Error(cli.stderr);
  if (JSON.stringify(JSON.parse(cli.stdout)) !== pageRows)
    throw new Error("select: the page's rows differ from sqlite3's");
  const select = await alternate(
    RUNS,
    async () =>
      checked(
        await inPage(
          session,
          `const db = await window.__vantle_e2e.getDatabase();
           const t0 = performance.now();
           const rows = await db.select(args[0]);
           const ms = performance.now() - t0;
           if (rows.length !== ${ROWS}) throw "rows: " + rows.length;
           return ms;`,
          SELECT,
        ),
      ),
    () => peer.run({ select: SELECT }, ROWS),
  );
  console.log(`select 10k x 10: page ${describe(select.a)}; warm sqlite3 ${describe(select.b)}`);
  summary(
    "page select 10k x 10",
    "warm sqlite3 connection",
    median(select.a) / median(select.b),
    "<= 1.5",
  );

  // batch: each figure is one batch's share of BATCH_RUNS back to back, each run writing
  // values of its own.
  const pageBatch = async (run, n) =>
    checked(
      await inPage(
        session,
        timedInPage(
          BATCH_RUNS,
          `await window.__vantle_e2e.invoke("db_execute_batch", { statements: batches[rep] });`,
          `const [upsert, run, n] = args;
           const batches = [];
           for (let rep = 0; rep < ${BATCH_RUNS}; rep++) {
             const statements = [];
             for (let i = 0; i < n; i++) statements.push({ sql: upsert, params: ["key-" + i, "page " + run + " " + rep + " " + i, i] });
             batches.push(statements);
           }`,
        ),
        UPSERT,
        run,
        n,
      ),
    );
  const peerBatch = (run) =>
    peer.run(
      {
        batch: UPSERT,
        runs: Array.from({ length: BATCH_RUNS }, (_, rep) =>
          Array.from({ length: BATCH }, (_, i) => [`key-${i}`, `peer ${run} ${rep} ${i}`, i]),
        ),
      },
      BATCH,
    );
  // Warm against warm: the first batch opens the native connection it borrows.
  await pageBatch(-1, BATCH);
  await peerBatch(-1);
  const batch = await alternate(
    RUNS,
    (run) => pageBatch(run, BATCH),
    (run) => peerBatch(run),
  );
  // The floor under the page's batch: the same command with no statements (a request
  // through the custom scheme, an empty transaction, the answer), which no statement cache
  // or transaction shortens.
  const batchFloor = await alternate(
    RUNS,
    (run) => pageBatch(run, 0),
    (run) => pageBatch(run, BATCH),
  );
  const stored = spawnSync("sqlite3", [file, "SELECT count(*), min(n), max(n) FROM kv"], {
    encoding: "utf8",
  }).stdout.trim();
  if (stored !== `${BATCH}|0|${BATCH - 1}`) throw new Error(`batch: kv holds ${stored}`);
  console.log(`batch 1,000 upserts: page ${describe(batch.a)}; warm sqlite3 ${describe(batch.b)}`);
  console.log(
    `the batch command with no statements ${describe(batchFloor.a)}: at best ` +
      `${((median(batchFloor.a) + median(batch.b)) / median(batch.b)).toFixed(1)}x the warm transaction is possible`,
  );
  summary(
    "page batch 1k upserts",
    "warm sqlite3 transaction",
    median(batch.a) / median(batch.b),
    "<= 1.5",
  );

  // answer: read_text_file of a 2.6 MB text answers its 2.6 MB.
  const text = path.join(dirs.home, "answer.txt");
  writeFileSync(text, Buffer.from("栖页 answer text, ".repeat(130_000)).subarray(0, 2_600_000));
  const viaRoute = (file) =>
    inPage(
      session,
      `const t0 = performance.now();
       const bytes = await window.__vantle_e2e.invoke("plugin:fs|read_text_file", { path: args[0] });
       return performance.now() - t0;`,
      file,
    ).then(checked);
  const answer = await alternate(
    RUNS,
    () => viaRoute(text),
    async () =>
      checked(
        await inPage(
          session,
          `const channel = window.__vantle_e2e.ipcChannel();
           const t0 = performance.now();
           const r = await channel.call("plugin:fs|read_text_file", "", JSON.stringify({ path: args[0] }));
           const bytes = new Uint8Array(await r.arrayBuffer());
           return performance.now() - t0;`,
          text,
        ),
      ),
  );
  // The floor under any route: the same call answering 1 KB, which no way of handing over a
  // large answer shortens (the call's round trip, a native read, the answer).
  const small = path.join(dirs.home, "small.txt");
  writeFileSync(small, "a".repeat(1024));
  // A millisecond or so: timed over BATCH_RUNS calls back to back, as the page's clock counts
  // whole milliseconds (the goal below is derived from it).
  const floor = await alternate(
    RUNS,
    () => viaRoute(text),
    async () =>
      checked(
        await inPage(
          session,
          timedInPage(
            BATCH_RUNS,
            `await window.__vantle_e2e.invoke("plugin:fs|read_text_file", { path: args[0] });`,
          ),
          small,
        ),
      ),
  );
  const same = checked(
    await inPage(
      session,
      `const fast = await window.__vantle_e2e.invoke("plugin:fs|read_text_file", { path: args[0] });
       const r = await window.__vantle_e2e.ipcChannel().call("plugin:fs|read_text_file", "", JSON.stringify({ path: args[0] }));
       const body = new Uint8Array(await r.arrayBuffer());
       return { same: fast.length === body.length && fast.every((b, i) => b === body[i]), bytes: body.length };`,
      text,
    ),
  );
  if (!same.same) throw new Error("answer: the two routes answered differently");
  const mbps = (ms) => (same.bytes / 1e6 / (ms / 1000)).toFixed(0);
  console.log(
    `${(same.bytes / 1e6).toFixed(1)} MB answer: large-answer route ${describe(answer.a)} (${mbps(median(answer.a))} MB/s); ` +
      `scheme response ${describe(answer.b)} (${mbps(median(answer.b))} MB/s)`,
  );
  console.log(
    `1 KB answer through the same call ${describe(floor.b)}: the 2.6 MB route costs ` +
      `${(median(floor.a) / median(floor.b)).toFixed(1)}x that floor`,
  );
  // Where the large route's time goes: the call through the page's channel by itself (read
  // natively, handed over in a sealed memory file, read into a fresh array of its size by the
  // web-process extension). Against that, what every route pays as it hands the page its
  // answer: a fresh array of that size, filled with a copy of the bytes, here by the page's
  // own script from an array it holds. Reading the answer costs more than that when the
  // array's memory is new to the web process: on a virtual machine the first write to each
  // fresh page is far slower than a write to a page in use.
  const parts = await alternate(
    RUNS,
    async () =>
      checked(
        await inPage(
          session,
          `const channel = window.__vantle_e2e.ipcChannel();
           if (!channel.send) throw "no channel to the shell";
           const t0 = performance.now();
           const answer = await channel.send("plugin:fs|read_text_file", false, JSON.stringify({ path: args[0] }));
           const ms = performance.now() - t0;
           if (answer.body.length !== args[1]) throw "answer: " + answer.body.length + " bytes";
           return ms;`,
          text,
          same.bytes,
        ),
      ),
    async () =>
      checked(
        await inPage(
          session,
          `const source = (window.__benchAnswer ??= new Uint8Array(args[0]).fill(7));
           const t0 = performance.now();
           const bytes = new Uint8Array(source.length);
           bytes.set(source);
           const ms = performance.now() - t0;
           if (bytes[bytes.length - 1] !== 7) throw "the copy is incomplete";
           return ms;`,
          same.bytes,
        ),
      ),
  );
  console.log(
    `large-answer route in parts: the channel's call alone ${describe(parts.a)}; ` +
      `a fresh ${(same.bytes / 1e6).toFixed(1)} MB array filled by the page's script ${describe(parts.b)}`,
  );
  // No route goes under the 1 KB call plus a fresh array filled with the answer, which bounds
  // what any route can gain over the plain response. Where that bound is under 20x, the
  // goal is the bound itself, less the half again that the goals against peers allow: the
  // route must come within 1.5x of what no route avoids.
  const limit = median(floor.b) + median(parts.b);
  const ceiling = median(answer.b) / limit;
  console.log(
    `the 1 KB call plus a filled fresh array: ${limit.toFixed(1)} ms, at most ${ceiling.toFixed(1)}x over the scheme response ` +
      `is possible; the route costs ${(median(answer.a) / limit).toFixed(2)}x that`,
  );
  summary(
    "2.6 MB answer rate",
    "scheme response",
    median(answer.b) / median(answer.a),
    `>= ${Math.min(20, ceiling / 1.5).toFixed(1)}`,
  );
} finally {
  peer?.stop();
  await app.stop();
}
