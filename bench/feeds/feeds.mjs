// In the running app: parseFeed on a 1,000-entry feed (about 5 MB) against fast-xml-parser's
// own parse of the same text in the same page, and the feed repository listing 100,000
// stored entries (all of them, and the inbox's 500 newest of four statuses) against a plain
// sqlite3 select of the same rows on the same file. Runs alternate which side goes first;
// each side prints its median and spread, and the ratio of the medians joins the summary.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { repo, startApp } from "../../e2e/lib/app.mjs";
import { FAKE_FEED_URL, startFakeFeedServer } from "../../e2e/lib/fake-feed-server.mjs";
import { alternate, median, summary, timedInPage } from "../lib/timing.mjs";
import { feedItemsSql } from "../lib/feed-items.mjs";

const RUNS = Math.max(5, Number(process.env.RUNS ?? 5));
const ITEMS = 100_000;
const INBOX = ["unseen", "seen", "saved", "ignored"];

const spread = (xs) => `${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)}`;

function report(what, ours, ourName, peer, peerName, goal) {
  console.log(
    `${what}: ${ourName} median ${median(ours).toFixed(1)} ms (${spread(ours)}), ` +
      `${peerName} median ${median(peer).toFixed(1)} ms (${spread(peer)}), runs ${RUNS} each`,
  );
  summary(`${ourName}: ${what}`, peerName, median(ours) / median(peer), goal);
}

async function inPage(session, body, ...args) {
  const r = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     (async () => { ${body} })().then((value) => done({ value }), (e) => done({ error: String(e && e.message || e) }));`,
    ...args,
  );
  if (r.error) throw new Error(r.error);
  return r.value;
}

// Milliseconds sqlite3 spends on `statement` once its connection is as warm as the app's:
// the schema read and the pages in its cache from one untimed run, then the mean of REPEAT
// timed runs. Its timer counts whole milliseconds, so each timed run is one line of `reps`
// copies of the statement, which it times as one, and answers its share of one copy.
const REPEAT = 4;
function sqliteMs(db, statement, reps) {
  const line = `${statement.repeat(reps)}\n`;
  const r = spawnSync("sqlite3", [db], {
    input: `.output /dev/null\n${statement}\n.timer on\n${line.repeat(REPEAT)}`,
    encoding: "utf8",
  });
  if (r.status !== 0) throw new Error(`sqlite3 failed: ${r.stderr}`);
  const times = [...r.stdout.matchAll(/^Run Time: real ([\d.]+)/gm)].map(
    (m) => Number(m[1]) * 1000,
  );
  if (times.length !== REPEAT) throw new Error(`sqlite3 timed ${times.length} runs: ${r.stdout}`);
  return times.reduce((a, b) => a + b, 0) / REPEAT / reps;
}

const FILL = feedItemsSql(`${FAKE_FEED_URL}/none`, 0, ITEMS);

const server = await startFakeFeedServer();
const app = await startApp();
try {
  const { session, dirs } = app;
  const fxp = readFileSync(
    path.join(repo, "web/node_modules/fast-xml-parser/lib/fxparser.min.js"),
    "utf8",
  );
  await session.execute(`${fxp}; return null;`);
  const size = await inPage(
    session,
    `const r = await window.__vantle_e2e.appFetch(args[0]);
     window.__benchFeed = await r.text();
     return window.__benchFeed.length;`,
    `${FAKE_FEED_URL}/large.xml`,
  );

  const { a: ours, b: peer } = await alternate(
    RUNS,
    () =>
      inPage(
        session,
        `const t = performance.now();
         const feed = window.__vantle_e2e.parseFeed(window.__benchFeed);
         const ms = performance.now() - t;
         if (feed.items.length !== 1000) throw new Error("parsed " + feed.items.length);
         return ms;`,
      ),
    () =>
      inPage(
        session,
        `const t = performance.now();
         const Parser = XMLParser.default ?? XMLParser;
         const doc = new Parser({ ignoreAttributes: false }).parse(window.__benchFeed);
         const ms = performance.now() - t;
         if (doc.rss.channel.item.length !== 1000) throw new Error("fast-xml-parser read too little");
         return ms;`,
      ),
  );
  report(
    `parse of a 1,000-entry feed (${(size / 1e6).toFixed(1)} MB)`,
    ours,
    "parseFeed",
    peer,
    "fast-xml-parser",
    "<= 1.5",
  );

  // The first open of the file migrates it; the rows go in after that.
  await inPage(session, "await window.__vantle_e2e.getDatabase(); return null;");
  const db = path.join(dirs.config, "app.vantle.Vantle", "ostrelume.db");
  const fill = spawnSync("sqlite3", [db], { input: FILL, encoding: "utf8" });
  if (fill.status !== 0) throw new Error(`filling failed: ${fill.stderr}`);

  // The peer runs the repository's own statement, its values written in as literals.
  const literal = (v) => (typeof v === "string" ? `'${v.replaceAll("'", "''")}'` : String(v));
  const statementOf = async (options) => {
    const { sql, params } = await inPage(
      session,
      "return window.__vantle_e2e.feedItemsQuery(args[0]);",
      options,
    );
    let i = 0;
    return `${sql.replace(/\?/g, () => literal(params[i++]))};`;
  };
  // reps: how many listings, back to back, each of the case's figures is the share of one of;
  // enough that the page's whole-millisecond clock rounds off little.
  const cases = [
    ["all 100,000 entries", {}, ITEMS, 1],
    ["the inbox (500 newest of four statuses)", { statuses: INBOX, limit: 500 }, 500, 20],
  ];
  for (const [what, options, count, reps] of cases) {
    const statement = await statementOf(options);
    const { a: list, b: select } = await alternate(
      RUNS,
      () =>
        inPage(
          session,
          timedInPage(
            reps,
            `const items = await window.__vantle_e2e.listFeedItems(args[0]);
             if (items.length !== args[1]) throw new Error("listed " + items.length);`,
          ),
          options,
          count,
        ),
      () => sqliteMs(db, statement, reps),
    );
    report(`listing ${what}`, list, "listItems", select, "sqlite3", "<= 2");
    // What no listing goes under in the page: a call's round trip (a one-row select), and
    // the parse of the select's answer text, here one the page already holds.
    const held = await inPage(
      session,
      `const db = await window.__vantle_e2e.getDatabase();
       const r = await window.__vantle_e2e.ipcChannel().call("plugin:sql|select", "",
         JSON.stringify({ db: db.path, query: args[0].sql, values: args[0].params }));
       window.__benchHeld = await r.text();
       return window.__benchHeld.length;`,
      await inPage(session, "return window.__vantle_e2e.feedItemsQuery(args[0]);", options),
    );
    const { a: parse, b: trip } = await alternate(
      RUNS,
      () =>
        inPage(
          session,
          timedInPage(
            reps,
            `const answer = JSON.parse(window.__benchHeld);
             if (answer.rows !== args[0]) throw new Error("held " + answer.rows + " rows");`,
          ),
          count,
        ),
      () =>
        inPage(
          session,
          timedInPage(
            reps,
            `await db.select("SELECT 1");`,
            "const db = await window.__vantle_e2e.getDatabase();",
          ),
        ),
    );
    const floor = median(parse) + median(trip);
    console.log(
      `listing ${what}, the floor in the page: parsing the answer's ${(held / 1e6).toFixed(1)} MB of JSON ` +
        `median ${median(parse).toFixed(1)} ms (${spread(parse)}), a call's round trip median ` +
        `${median(trip).toFixed(1)} ms (${spread(trip)}): at best ` +
        `${((floor + median(select)) / median(select)).toFixed(2)}x the sqlite3 select is possible`,
    );
  }
} finally {
  await app.stop();
  await server.close();
}
