// Opens a 1 MB page and types 1,000 keystrokes at its end in the app's page view (its editor
// with node views, change reports and saving) and in the bare tiptap editor mounted alone in
// the same web view. Each side runs in a freshly loaded page, and the runs alternate which
// side goes first. Opening runs until the editor is there and the page has drawn a frame;
// the median opening times are compared. A keystroke's latency runs from its keydown to the
// next frame the page draws; each side prints the median and 95th percentile of all its
// keystrokes, then the ratio of medians. Then both sides type into a 256 KB page the same
// way, where no keystroke may take over 100 ms: the app's slowest keystroke is set against
// that bound, with the bare editor's slowest of the same run printed beside it, and the
// app's slowest on a 4 KB page typed in the same runs as the floor: what the machine's load
// alone made of a keystroke. The bound is measured in an app started afresh: a reload keeps
// the web process, whose engine collects the 1 MB pages' garbage in pauses of 100 ms and
// more while the next page is typed in. The same figures taken after the 1 MB page, in its
// web process, are printed too.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { median, summary } from "../lib/timing.mjs";
import { bigPage } from "../page-model/corpus.mjs";

const build = path.resolve(process.argv[2] ?? "build");
process.env.VANTLE_BINARY ??= path.join(build, "vantle");
const { callInPage, invokeInPage, startApp } = await import("../../e2e/lib/app.mjs");

const KEYSTROKES = Number(process.env.KEYSTROKES ?? 1000);
const MID_KEYSTROKES = Number(process.env.MID_KEYSTROKES ?? 300);
const RUNS = Number(process.env.EDITOR_RUNS ?? 2);
const CHUNK = 1;
const BIG = { rel: "concepts/大页.md", bytes: Number(process.env.PAGE_BYTES ?? 1 << 20) };
const MID = { rel: "concepts/中页.md", bytes: 256 << 10 };
const SMALL = { rel: "concepts/小页.md", bytes: 4 << 10 };
// The slowest keystroke a 256 KB page may take, in milliseconds.
const MID_BOUND_MS = 100;
const keysOf = (count) =>
  Array.from({ length: count }, (_, i) => (i % 7 === 6 ? " " : "abcdefghij"[i % 10])).join("");

const percentile = (xs, p) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// Latencies of the keystrokes typed into the editor element the selector names.
async function typeInto(session, selector, keys) {
  // The page may still be drawing what it opened.
  await waitWhileBusy(session, "return true");
  await session.execute(
    `const dom = document.querySelector(arguments[0]);
     dom.editor.commands.focus("end");
     window.__latencies = [];
     dom.addEventListener("keydown", () => {
       const down = performance.now();
       requestAnimationFrame(() => window.__latencies.push(performance.now() - down));
     }, true);`,
    selector,
  );
  const element = await session.findElement(selector);
  const start = Date.now();
  for (let i = 0; i < keys.length; i += CHUNK)
    await session.elementSendKeys(element, keys.slice(i, i + CHUNK));
  await session.waitFor(`return window.__latencies.length >= ${keys.length}`, { timeoutMs: 60000 });
  const wall = Date.now() - start;
  const typed = await session.execute(
    `return document.querySelector(arguments[0]).editor.state.doc.lastChild.textContent.endsWith(arguments[1])`,
    selector,
    keys.slice(-20),
  );
  if (!typed) throw new Error(`the keystrokes did not all reach ${selector}`);
  return { latencies: await session.execute("return window.__latencies"), wall };
}

// Polls through a page that may be too busy to answer a script for a while, or unloading.
async function waitWhileBusy(session, script, ...args) {
  const deadline = Date.now() + 1800000;
  while (Date.now() < deadline) {
    try {
      if (await session.execute(script, ...args)) return;
    } catch (e) {
      if (e.name !== "TimeoutError" && e.value?.error !== "no such frame") throw e;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`timed out waiting for: ${script}`);
}

// Returns once the page has drawn a frame, which on a page just opened may take longer than
// a script may run.
async function nextFrame(session) {
  await waitWhileBusy(
    session,
    "window.__framed = false; requestAnimationFrame(() => { window.__framed = true; }); return true;",
  );
  await waitWhileBusy(session, "return window.__framed");
}

// Loads the app's page again, so that a side starts without what the other left behind.
async function freshPage(session) {
  await waitWhileBusy(
    session,
    `if (!window.__benchReloading) {
       window.__benchReloading = true;
       setTimeout(() => location.reload());
     }
     return true;`,
  );
  await waitWhileBusy(
    session,
    "return !window.__benchReloading && !!window.__vantle_e2e?.openWikiPage && document.readyState === 'complete'",
  );
}

// Seconds from `start` until the editor the selector names is there and has drawn a frame.
async function opened(session, selector, start) {
  await waitWhileBusy(session, `return !!document.querySelector(arguments[0])`, selector);
  await nextFrame(session);
  return (Date.now() - start) / 1000;
}

const APP_EDITOR = '[data-slot="wiki-editor"] .tiptap';
const BARE_EDITOR = "[data-bare-editor] .tiptap";

const sides = {
  async app(session, { rel }, keys) {
    await callInPage(session, "wikiLoadRoot");
    const start = Date.now();
    await callInPage(session, "openWikiPage", rel);
    return {
      open: await opened(session, APP_EDITOR, start),
      ...(await typeInto(session, APP_EDITOR, keys)),
    };
  },
  async bare(session, { text: page }, keys) {
    const start = Date.now();
    // Mounted after the script returns: a 1 MB page outlasts a script's time limit. A start
    // that timed out may still run, so a retry starts nothing twice.
    await waitWhileBusy(
      session,
      `if (!window.__bareMounting) {
         window.__bareMounting = true;
         setTimeout(() => window.__vantle_e2e.mountBareEditor(arguments[0]));
       }
       return true;`,
      page,
    );
    return {
      open: await opened(session, BARE_EDITOR, start),
      ...(await typeInto(session, BARE_EDITOR, keys)),
    };
  },
};

// Both sides on one page, RUNS times each in alternating order; with a floor page, the app
// also types into that page in the same runs.
async function measure(session, page, keys, label, floor = null) {
  const entries = [
    { name: "app", side: "app", page, label },
    { name: "bare", side: "bare", page, label },
  ];
  if (floor) entries.push({ name: "floor", side: "app", page: floor.page, label: floor.label });
  const results = Object.fromEntries(
    entries.map((e) => [e.name, { label: e.label, open: [], latencies: [], wall: 0 }]),
  );
  for (let run = 0; run < RUNS; run++) {
    for (const entry of run % 2 === 0 ? entries : [...entries].reverse()) {
      await freshPage(session);
      const r = await sides[entry.side](session, entry.page, keys);
      console.log(
        `${entry.side.padEnd(4)} ${entry.label} opened in the editor after ${r.open.toFixed(1)} s (run ${run + 1})`,
      );
      results[entry.name].open.push(r.open);
      results[entry.name].latencies.push(...r.latencies);
      results[entry.name].wall += r.wall;
    }
  }
  for (const { name, side } of entries) {
    const { label: shown, latencies, wall } = results[name];
    console.log(
      `${side.padEnd(4)} ${shown}: median ${percentile(latencies, 0.5).toFixed(1)} ms  p95 ${percentile(latencies, 0.95).toFixed(1)} ms  max ${Math.max(...latencies).toFixed(1)} ms  (${latencies.length} keystrokes in ${(wall / 1000).toFixed(1)} s)`,
    );
  }
  return results;
}

// Runs `work` in a newly started app whose knowledge base holds the pages.
async function withApp(pages, work) {
  const app = await startApp();
  try {
    const { session, dirs } = app;
    const root = path.join(dirs.home, "知识库");
    mkdirSync(root);
    await callInPage(session, "dialogRespond", root);
    await callInPage(session, "chooseWikiRoot");
    for (const page of pages) {
      page.text ??= bigPage(page.bytes);
      await invokeInPage(session, "wiki_write_file", {
        root,
        rel: page.rel,
        content: page.text,
        commit: false,
      });
    }
    return await work(session);
  } finally {
    await app.stop();
  }
}

// The 256 KB page and the 4 KB floor, typed in the same runs; answers each side's slowest
// keystroke.
async function slowestInMid(session, label) {
  const mid = await measure(session, MID, keysOf(MID_KEYSTROKES), `256 KB page${label}`, {
    page: SMALL,
    label: `4 KB page${label}`,
  });
  const slowest = Object.fromEntries(
    Object.entries(mid).map(([name, r]) => [name, Math.max(...r.latencies)]),
  );
  console.log(
    `slowest keystroke in a 256 KB page${label}: app ${slowest.app.toFixed(1)} ms, bare ${slowest.bare.toFixed(1)} ms in the same run, bound ${MID_BOUND_MS} ms; the floor, the app's slowest in a 4 KB page in the same runs: ${slowest.floor.toFixed(1)} ms`,
  );
  return slowest;
}

await withApp([BIG, MID, SMALL], async (session) => {
  const results = await measure(session, BIG, keysOf(KEYSTROKES), "1 MB page");
  const open = { app: median(results.app.open), bare: median(results.bare.open) };
  console.log(
    `open time: app median ${open.app.toFixed(1)} s, bare median ${open.bare.toFixed(1)} s`,
  );
  summary("open a 1 MB page: app editor", "bare tiptap editor", open.app / open.bare, "<= 1.5");
  const ratio = percentile(results.app.latencies, 0.5) / percentile(results.bare.latencies, 0.5);
  console.log(`typing: target an app median under one 16.7 ms frame`);
  summary("type in a 1 MB page: app editor", "bare tiptap editor", ratio, "<= 1.5");

  await slowestInMid(session, " after the 1 MB page in its web process");
});

const slowest = await withApp([MID, SMALL], (session) =>
  slowestInMid(session, " in a newly started app"),
);
summary(
  "slowest keystroke in a 256 KB page: app editor",
  `${MID_BOUND_MS} ms`,
  slowest.app / MID_BOUND_MS,
  "<= 1",
);
