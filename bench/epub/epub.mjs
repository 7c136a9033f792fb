// Times the first display of a 5 MB EPUB (from the click that opens it until the rendition
// shows its first page) and one page turn (from the key press until the page scrolls) in the
// running app, against bare_epub: the same epub.js build rendering the same file into a box
// of the same size in a bare WebKitGTK page. Runs alternate which side goes first; medians
// with their spread. The
// longest gap between the page's 10 ms timer ticks in the seconds after the first display
// shows whether the window stays responsive while the book's locations are generated.
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { callInPage, repo, startApp } from "../../e2e/lib/app.mjs";
import { makeEpub, makePng } from "../../e2e/lib/epub-fixture.mjs";
import { click, openShelf } from "../../e2e/lib/ui.mjs";
import { alternate, median, summary } from "../lib/timing.mjs";

const RUNS = Number(process.env.RUNS ?? 5);
const LOCATIONS_WATCH_MS = 6000;
const here = path.dirname(fileURLToPath(import.meta.url));
const bare = process.env.BARE_EPUB ?? path.join(repo, "build/bench/bare_epub");
const epubJs = path.join(repo, "web/node_modules/epubjs/dist/epub.min.js");
const jszip = path.join(repo, "web/node_modules/jszip/dist/jszip.min.js");

const spread = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;

const app = await startApp();
try {
  const file = path.join(app.dirs.home, "big.epub");
  const images = Array.from({ length: 7 }, (_, i) => makePng(560, 480, i + 1));
  writeFileSync(
    file,
    makeEpub({ title: "Big Book", chapters: 24, paragraphs: 100, repeat: 4, images }),
  );
  const imported = await callInPage(app.session, "importSources", [{ type: "path", path: file }]);
  if (!imported.ok || !imported.value[0].book) throw new Error(JSON.stringify(imported));
  const size = (await import("node:fs")).statSync(file).size;

  const openOnce = async (watchLocations) => {
    await openShelf(app.session);
    const r = await app.session.executeAsync(
      `const [watch, done] = arguments;
       const card = document.querySelector('button[aria-label="阅读：Big Book"]');
       const t0 = performance.now();
       card.click();
       const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
       const ready = () => document.querySelector('[data-testid="epub-container"]')?.dataset.ready === "true";
       const wait = () => new Promise((resolve) => {
         const check = () => (ready() ? resolve() : requestAnimationFrame(check));
         const observer = new MutationObserver(() => { if (ready()) { observer.disconnect(); resolve(); } });
         observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-ready"] });
         check();
       });
       wait().then(async () => {
         const display = performance.now() - t0;
         // The section's frame grows to all its pages shortly after it is shown.
         const stage = document.querySelector('[data-testid="epub-container"] .epub-container');
         while (stage.scrollWidth <= stage.clientWidth) await frame();
         await frame();
         const scrolled = new Promise((r, reject) => {
           stage.addEventListener("scroll", r, { once: true });
           setTimeout(() => reject(new Error("the page did not turn")), 5000);
         });
         const t1 = performance.now();
         window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true, cancelable: true }));
         try {
           await scrolled;
         } catch (e) {
           done({ error: String(e) });
           return;
         }
         const turn = performance.now() - t1;
         let maxGap = 0;
         if (watch) {
           let last = performance.now();
           const end = last + watch;
           await new Promise((r) => {
             const tick = setInterval(() => {
               const now = performance.now();
               maxGap = Math.max(maxGap, now - last);
               last = now;
               if (now > end) { clearInterval(tick); r(); }
             }, 10);
           });
         }
         done({ display, turn, maxGap });
       });`,
      watchLocations,
    );
    if (r.error) throw new Error(r.error);
    const box = await app.session.execute(
      `const e = document.querySelector('[data-testid="epub-container"]'); return { w: e.clientWidth, h: e.clientHeight };`,
    );
    await app.session.execute(
      `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })); return null;`,
    );
    await app.session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
    return { ...r, box };
  };

  const bareOnce = (box) => {
    const r = spawnSync(
      bare,
      [path.join(here, "bare.html"), epubJs, jszip, file, String(box.w), String(box.h)],
      {
        encoding: "utf8",
        timeout: 60000,
      },
    );
    const line = r.stdout.split("\n").find((l) => l.startsWith("{"));
    const result = line ? JSON.parse(line) : { error: r.stderr };
    if (result.error) throw new Error(`bare_epub failed: ${result.error}`);
    return result;
  };

  // Warm-up of both (page cache, the reader's code, the web process), not counted.
  const warm = await openOnce(LOCATIONS_WATCH_MS);
  bareOnce(warm.box);
  const times = { app: { display: [], turn: [] }, bare: { display: [], turn: [] } };
  const record = (side, r) => {
    side.display.push(r.display);
    side.turn.push(r.turn);
  };
  await alternate(
    RUNS,
    async () => record(times.app, await openOnce(0)),
    async () => record(times.bare, bareOnce(warm.box)),
  );
  const mb = (size / 1024 / 1024).toFixed(1);
  for (const what of ["display", "turn"]) {
    const a = times.app[what],
      b = times.bare[what];
    const name = what === "display" ? `first display of a ${mb} MB EPUB` : "EPUB page turn";
    console.log(
      `${name}: app median ${median(a).toFixed(1)} ms (${spread(a)}), ` +
        `bare page median ${median(b).toFixed(1)} ms (${spread(b)})`,
    );
    summary(name, "epub.js in a bare page", median(a) / median(b), "<= 1.2");
  }
  console.log(
    `longest gap between the page's 10 ms timer ticks in the ${LOCATIONS_WATCH_MS / 1000} s after the first display (locations being generated): ${warm.maxGap.toFixed(0)} ms`,
  );
} finally {
  await app.stop();
}
