// Opens a 1 MB page and types 1,000 keystrokes at its end in the app's page view (its editor
// with node views, change reports and saving) and in the bare tiptap editor mounted alone in
// the same web view. Each side runs in a freshly loaded page, and the runs alternate which
// side goes first. Opening runs until the editor is there and the page has drawn a frame;
// the median opening times are compared. A keystroke's latency runs from its keydown to the
// next frame the page draws; each side prints the median and 95th percentile of all its
// keystrokes, then the ratio of medians.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { median, summary } from "../lib/timing.mjs";
import { bigPage } from "../page-model/corpus.mjs";

const build = path.resolve(process.argv[2] ?? "build");
process.env.VANTLE_BINARY ??= path.join(build, "vantle");
const { callInPage, invokeInPage, startApp } = await import("../../e2e/lib/app.mjs");

const KEYSTROKES = Number(process.env.KEYSTROKES ?? 1000);
const RUNS = Number(process.env.EDITOR_RUNS ?? 2);
const CHUNK = 1;
const REL = "concepts/大页.md";
const keys = Array.from({ length: KEYSTROKES }, (_, i) =>
  i % 7 === 6 ? " " : "abcdefghij"[i % 10],
).join("");

const percentile = (xs, p) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// Latencies of the keystrokes typed into the editor element the selector names.
async function typeInto(session, selector) {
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
  async app(session) {
    await callInPage(session, "wikiLoadRoot");
    const start = Date.now();
    await callInPage(session, "openWikiPage", REL);
    return { open: await opened(session, APP_EDITOR, start), ...(await typeInto(session, APP_EDITOR)) };
  },
  async bare(session, page) {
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
    return { open: await opened(session, BARE_EDITOR, start), ...(await typeInto(session, BARE_EDITOR)) };
  },
};

const app = await startApp();
try {
  const { session, dirs } = app;
  const root = path.join(dirs.home, "知识库");
  mkdirSync(root);
  const page = bigPage(Number(process.env.PAGE_BYTES ?? 1 << 20));
  await callInPage(session, "dialogRespond", root);
  await callInPage(session, "chooseWikiRoot");
  await invokeInPage(session, "wiki_write_file", { root, rel: REL, content: page, commit: false });

  const results = { app: { open: [], latencies: [], wall: 0 }, bare: { open: [], latencies: [], wall: 0 } };
  for (let run = 0; run < RUNS; run++) {
    for (const name of run % 2 === 0 ? ["app", "bare"] : ["bare", "app"]) {
      await freshPage(session);
      const r = await sides[name](session, page);
      console.log(`${name.padEnd(4)} page opened in the editor after ${r.open.toFixed(1)} s (run ${run + 1})`);
      results[name].open.push(r.open);
      results[name].latencies.push(...r.latencies);
      results[name].wall += r.wall;
    }
  }

  for (const [name, { latencies, wall }] of Object.entries(results))
    console.log(
      `${name.padEnd(4)} median ${percentile(latencies, 0.5).toFixed(1)} ms  p95 ${percentile(latencies, 0.95).toFixed(1)} ms  (${latencies.length} keystrokes in ${(wall / 1000).toFixed(1)} s)`,
    );
  const open = { app: median(results.app.open), bare: median(results.bare.open) };
  console.log(`open time: app median ${open.app.toFixed(1)} s, bare median ${open.bare.toFixed(1)} s`);
  summary("open a 1 MB page: app editor", "bare tiptap editor", open.app / open.bare, "<= 3");
  const ratio = percentile(results.app.latencies, 0.5) / percentile(results.bare.latencies, 0.5);
  console.log(`typing: target an app median under one 16.7 ms frame`);
  summary("type in a 1 MB page: app editor", "bare tiptap editor", ratio, "<= 1.5");
} finally {
  await app.stop();
}
