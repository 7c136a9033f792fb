// In the running app, on the inbox page: the store's entries cleared, then loaded as the page
// loads them, until the first rows are drawn; at 10,000 and at 100,000 stored entries.
// The peer: the same SELECT with the same parameters on a warm sqlite3 connection to the same
// file (Python's sqlite3 module in one process, rows rebuilt as dicts, only the statement
// timed), plus a bare page drawing a plain list of 50 rows of the same entries. Runs
// alternate which side goes first; each side prints its median and spread. Beside them, the
// floor under the first rows: the bridge's read of the same listing at the same moment.
import { spawn, spawnSync } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { callInPage, startApp } from "../../e2e/lib/app.mjs";
import { click, find } from "../../e2e/lib/ui.mjs";
import { RUNS, alternate, describe, median, summary } from "../lib/timing.mjs";
import { feedItemsSql } from "../lib/feed-items.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const INBOX = ["unseen", "seen", "saved", "ignored"];
const LIMIT = 500;
const DRAWN = 50;

const fill = (from, to) => feedItemsSql("https://example.com/bench.xml", from, to);

async function inPage(session, body, ...args) {
  const r = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     // Resolves once the frame after this moment has been painted.
     const drawn = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
     (async () => { ${body} })().then((value) => done({ value }), (e) => done({ error: String(e && e.message || e) }));`,
    ...args,
  );
  if (r.error) throw new Error(r.error);
  return r.value;
}

async function call(session, fn, ...args) {
  const r = await callInPage(session, fn, ...args);
  if (!r.ok) throw new Error(`${fn}: ${r.error}`);
  return r.value;
}

// The warm peer of bench/sql: answers each request's milliseconds.
function startPeer(file) {
  const peer = spawn("python3", [path.join(here, "../sql/sqlite_peer.py"), file], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: peer.stdout })[Symbol.asyncIterator]();
  return {
    async select(sql, params, rows) {
      peer.stdin.write(JSON.stringify({ select: sql, params }) + "\n");
      const { value, done } = await lines.next();
      if (done) throw new Error("the sqlite3 peer ended");
      const answer = JSON.parse(value);
      if (answer.rows !== rows) throw new Error(`the sqlite3 peer read ${answer.rows} rows`);
      return answer.ms;
    },
    stop: () => peer.stdin.end(),
  };
}

// The inbox shown afresh: milliseconds from the load's start to its first rows drawn.
const inboxFirstRows = (session) =>
  inPage(
    session,
    `const e2e = window.__vantle_e2e;
     e2e.clearFeedItems();
     await drawn();
     if (document.querySelector("[data-feed-item]")) throw new Error("rows left from the last run");
     const list = document.querySelector("main");
     const t0 = performance.now();
     const shown = new Promise((resolve) => {
       const seen = new MutationObserver(() => {
         if (!list.querySelector("[data-feed-item]")) return;
         seen.disconnect();
         resolve();
       });
       seen.observe(list, { childList: true, subtree: true });
     });
     const loaded = e2e.loadFeedItems();
     await shown;
     await drawn();
     const ms = performance.now() - t0;
     await loaded;
     const items = e2e.feedState().items.length;
     if (items !== ${LIMIT}) throw new Error("the inbox holds " + items);
     return ms;`,
  );

// What the page cannot go under: the same listing read through the bridge at the same moment
// (right after the emptied list's frame), without storing or drawing it.
const bridgeRead = (session) =>
  inPage(
    session,
    `const e2e = window.__vantle_e2e;
     e2e.clearFeedItems();
     await drawn();
     const t0 = performance.now();
     const items = await e2e.listFeedItems(args[0]);
     const ms = performance.now() - t0;
     if (items.length !== ${LIMIT}) throw new Error("the listing read " + items.length);
     await e2e.loadFeedItems();
     await drawn();
     return ms;`,
    { statuses: INBOX, limit: LIMIT },
  );

// The entries' first rows as a plain list built by hand in a bare page (an empty frame over
// the app, made before the clock starts).
const bareRows = (session, rows) =>
  inPage(
    session,
    `const frame = document.createElement("iframe");
     frame.style.cssText = "position:fixed;inset:0;width:100%;height:100%;border:0;z-index:2147483647;background:#fff";
     document.body.append(frame);
     await drawn();
     const doc = frame.contentDocument;
     const t0 = performance.now();
     const list = doc.createElement("ul");
     for (const row of args[0]) {
       const li = doc.createElement("li");
       const meta = doc.createElement("div");
       const at = new Date(row.at);
       meta.textContent = "Bench · " + String(at.getHours()).padStart(2, "0") + ":" + String(at.getMinutes()).padStart(2, "0");
       const title = doc.createElement("button");
       title.textContent = row.title;
       const summary = doc.createElement("p");
       summary.textContent = row.summary;
       li.append(meta, title, summary);
       list.append(li);
     }
     doc.body.append(list);
     await drawn();
     const ms = performance.now() - t0;
     frame.remove();
     await drawn();
     return ms;`,
    rows,
  );

const app = await startApp();
let peer;
try {
  const { session, dirs } = app;
  // The first open of the file migrates it; the rows go in after that.
  await inPage(session, "await window.__vantle_e2e.getDatabase(); return null;");
  const db = path.join(dirs.config, "app.vantle.Vantle", "ostrelume.db");
  await session.waitFor(`return document.getElementById("app-page-panel")?.childElementCount > 0`);
  if (!(await session.execute(find('[aria-controls="app-page-panel"]', "订阅"))))
    await click(session, "button", "资料库");
  await click(session, '[aria-controls="app-page-panel"]', "订阅");
  await session.waitFor(`return !!document.querySelector('nav[aria-label="订阅源"]')`);

  const select = await inPage(session, "return window.__vantle_e2e.feedItemsQuery(args[0]);", {
    statuses: INBOX,
    limit: LIMIT,
  });
  peer = startPeer(db);
  let stored = 0;
  for (const size of [10_000, 100_000]) {
    const filled = spawnSync("sqlite3", [db], { input: fill(stored, size), encoding: "utf8" });
    if (filled.status !== 0) throw new Error(`filling failed: ${filled.stderr}`);
    stored = size;
    await call(session, "loadFeeds");
    const shown = (
      await inPage(session, "return window.__vantle_e2e.listFeedItems(args[0]);", {
        statuses: INBOX,
        limit: DRAWN,
      })
    ).map((i) => ({ title: i.title, summary: i.summary, at: i.publishedAt ?? i.fetchedAt }));
    // Warm both sides once.
    await inboxFirstRows(session);
    await peer.select(select.sql, select.params, LIMIT);

    const selects = [];
    const draws = [];
    const reads = [];
    const { a: ours, b: theirs } = await alternate(
      RUNS,
      async () => {
        const ms = await inboxFirstRows(session);
        reads.push(await bridgeRead(session));
        return ms;
      },
      async () => {
        selects.push(await peer.select(select.sql, select.params, LIMIT));
        draws.push(await bareRows(session, shown));
        return selects.at(-1) + draws.at(-1);
      },
    );
    console.log(
      `inbox at ${size.toLocaleString("en")} entries: first rows ${describe(ours)}; ` +
        `warm sqlite3 select ${describe(selects)} + 50 bare rows ${describe(draws)}; ` +
        `floor: the bridge's read of the listing at that moment ${describe(reads)}, ` +
        `leaving ${(median(ours) - median(reads)).toFixed(1)} ms to the page`,
    );
    summary(
      `inbox first rows at ${size.toLocaleString("en")} entries`,
      "warm sqlite3 select + 50 bare rows",
      median(ours) / median(theirs),
      "<= 1.5",
    );
  }
} finally {
  peer?.stop();
  await app.stop();
}
