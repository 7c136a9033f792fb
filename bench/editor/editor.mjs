// Opens a 1 MB page and types 1,000 keystrokes at its end, first in the app's page view (its
// editor with node views, change reports and saving), then in the bare tiptap editor mounted
// alone in the same web view. Opening runs until the editor is there and the page has drawn
// a frame; the ratio of the two opening times is printed. A keystroke's latency runs from its
// keydown to the next frame the page draws; each side prints the median and 95th
// percentile, then the ratio of medians.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { summary } from "../lib/timing.mjs";
import { bigPage } from "../page-model/corpus.mjs";

const build = path.resolve(process.argv[2] ?? "build");
process.env.VANTLE_BINARY ??= path.join(build, "vantle");
const { callInPage, invokeInPage, startApp } = await import("../../e2e/lib/app.mjs");

const KEYSTROKES = Number(process.env.KEYSTROKES ?? 1000);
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

// Polls through a page that may be too busy to answer a script for a while.
async function waitWhileBusy(session, script, ...args) {
  const deadline = Date.now() + 1800000;
  while (Date.now() < deadline) {
    try {
      if (await session.execute(script, ...args)) return;
    } catch (e) {
      if (e.name !== "TimeoutError") throw e;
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

const app = await startApp();
try {
  const { session, dirs } = app;
  const root = path.join(dirs.home, "知识库");
  mkdirSync(root);
  const page = bigPage(Number(process.env.PAGE_BYTES ?? 1 << 20));
  await callInPage(session, "dialogRespond", root);
  await callInPage(session, "chooseWikiRoot");
  await invokeInPage(session, "wiki_write_file", { root, rel: REL, content: page, commit: false });
  const opening = Date.now();
  await callInPage(session, "openWikiPage", REL);
  await waitWhileBusy(
    session,
    `return !!document.querySelector('[data-slot="wiki-editor"] .tiptap')`,
  );
  await nextFrame(session);
  const open = { app: (Date.now() - opening) / 1000 };
  console.log(`app  page opened in the editor after ${open.app.toFixed(1)} s`);

  const results = {};
  results.app = await typeInto(session, '[data-slot="wiki-editor"] .tiptap');
  // The page may still be busy with what was typed; the mount starts once it answers.
  await waitWhileBusy(session, "return true");
  const mounting = Date.now();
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
  await waitWhileBusy(session, `return !!document.querySelector("[data-bare-editor] .tiptap")`);
  await nextFrame(session);
  open.bare = (Date.now() - mounting) / 1000;
  console.log(`bare page opened in the editor after ${open.bare.toFixed(1)} s`);
  results.bare = await typeInto(session, "[data-bare-editor] .tiptap");

  for (const [name, { latencies, wall }] of Object.entries(results))
    console.log(
      `${name.padEnd(4)} median ${percentile(latencies, 0.5).toFixed(1)} ms  p95 ${percentile(latencies, 0.95).toFixed(1)} ms  (${latencies.length} keystrokes in ${(wall / 1000).toFixed(1)} s)`,
    );
  console.log(
    `open time ratio (app editor / bare tiptap editor, 1 MB page): ${(open.app / open.bare).toFixed(2)}  (app ${open.app.toFixed(1)} s, bare ${open.bare.toFixed(1)} s)`,
  );
  summary("open a 1 MB page: app editor", "bare tiptap editor", open.app / open.bare, "<= 3");
  const ratio = percentile(results.app.latencies, 0.5) / percentile(results.bare.latencies, 0.5);
  console.log(
    `typing latency ratio (median app editor / median bare tiptap editor, 1 MB page): ${ratio.toFixed(2)}  (target: app median under one 16.7 ms frame)`,
  );
  summary("type in a 1 MB page: app editor", "bare tiptap editor", ratio, "<= 1.5");
} finally {
  await app.stop();
}
