// Times a 500-page PDF in the running app's reader: from the click on its shelf card until
// page 1 is drawn, then from a jump to page 400 until that page is drawn. The peer is the
// pdf.js the app bundles, alone in a freshly loaded page of the same web view: reading the
// file the same way, opening it and drawing page 1, then page 400, at the same width. Each
// side starts in a freshly loaded page; runs alternate which side goes first; medians.
import { writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, startApp } from "../../e2e/lib/app.mjs";
import { closeReader, openShelf, sql } from "../../e2e/lib/ui.mjs";
import { RUNS, alternate, describe, median, summary } from "../lib/timing.mjs";
import { makeBook } from "./book.mjs";

const PAGES = 500;
const JUMP = 400;
const TITLE = "Five Hundred Pages";

// Polls through a page that may be busy or unloading for a while.
async function waitWhileBusy(session, script, ...args) {
  const deadline = Date.now() + 600000;
  while (Date.now() < deadline) {
    try {
      const value = await session.execute(script, ...args);
      if (value) return value;
    } catch (e) {
      if (e.name !== "TimeoutError" && e.value?.error !== "no such frame") throw e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for: ${script}`);
}

// Loads the app's page again, so that a side starts without what the other left behind.
async function freshPage(session) {
  await session.execute(
    "window.__benchReloading = true; setTimeout(() => location.reload()); return null;",
  );
  await waitWhileBusy(
    session,
    "return !window.__benchReloading && !!window.__vantle_e2e?.drawBarePdfPages && document.readyState === 'complete'",
  );
}

// Resolves, inside the page, once the page element's canvas holds its drawing.
const whenDrawn = `(page) => new Promise((resolve) => {
  const drawn = () => document.querySelector("#pdf-page-" + page + "[data-drawn]");
  if (drawn()) return resolve();
  const observer = new MutationObserver(() => { if (drawn()) { observer.disconnect(); resolve(); } });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-drawn"] });
})`;

const app = await startApp();
try {
  const { session, dirs } = app;
  const file = path.join(dirs.home, "five-hundred.pdf");
  const bytes = makeBook(PAGES, TITLE);
  writeFileSync(file, bytes);
  const imported = await callInPage(session, "importSources", [{ type: "path", path: file }]);
  if (!imported.ok || !imported.value[0].book) throw new Error(JSON.stringify(imported));
  const id = imported.value[0].book.id;
  // The import's text extraction runs on; the reader is timed once it is over.
  await waitWhileBusy(
    session,
    `return window.__vantle_e2e.shelfBooks().find((b) => b.id === arguments[0])?.totalChars != null`,
    id,
  );

  let width = 0;
  const appSide = async () => {
    // Every run opens the book where a first reading starts, not at the page the last left.
    await sql(session, "DELETE FROM reading_progress WHERE book_id = ?", [id]);
    await freshPage(session);
    await openShelf(session);
    await waitWhileBusy(
      session,
      `return !!document.querySelector('button[aria-label="阅读：${TITLE}"]')`,
    );
    const r = await session.executeAsync(
      `const [jump, done] = arguments;
       const whenDrawn = ${whenDrawn};
       const card = document.querySelector('button[aria-label="阅读：${TITLE}"]');
       const t0 = performance.now();
       card.click();
       whenDrawn(1).then(async () => {
         const first = performance.now() - t0;
         const width = document.querySelector("#pdf-page-1 canvas").getBoundingClientRect().width;
         const t1 = performance.now();
         document.getElementById("pdf-page-" + jump).scrollIntoView({ block: "start" });
         await whenDrawn(jump);
         done({ first, jump: performance.now() - t1, width });
       });`,
      JUMP,
    );
    width = r.width;
    await closeReader(session);
    return r;
  };
  const bareSide = async () => {
    await freshPage(session);
    const [first, jump] = await session.executeAsync(
      `const [file, pages, width, done] = arguments;
       window.__vantle_e2e.drawBarePdfPages(file, pages, width).then(done, (e) => done([String(e)]));`,
      file,
      [1, JUMP],
      width,
    );
    if (typeof first !== "number") throw new Error(`bare pdf.js failed: ${first}`);
    return { first, jump };
  };

  // Warm-up of both (the file in the page cache, pdf.js compiled), not counted; the app's
  // run also gives the width its pages are drawn at.
  await appSide();
  await bareSide();
  const times = { app: { first: [], jump: [] }, bare: { first: [], jump: [] } };
  const record = (side) => (r) => {
    side.first.push(r.first);
    side.jump.push(r.jump);
  };
  await alternate(
    RUNS,
    async () => record(times.app)(await appSide()),
    async () => record(times.bare)(await bareSide()),
  );
  const mb = (bytes.length / 1e6).toFixed(1);
  console.log(`${PAGES}-page PDF (${mb} MB), pages drawn ${width.toFixed(0)} px wide`);
  console.log(
    `first page: reader ${describe(times.app.first)}; pdf.js alone ${describe(times.bare.first)}`,
  );
  console.log(
    `jump to page ${JUMP}: reader ${describe(times.app.jump)}; pdf.js alone ${describe(times.bare.jump)}`,
  );
  summary(
    `first page of a ${PAGES}-page PDF`,
    "pdf.js alone, same web view",
    median(times.app.first) / median(times.bare.first),
    "<= 1.5",
  );
  summary(
    `jump to page ${JUMP} of ${PAGES}`,
    "pdf.js alone, same web view",
    median(times.app.jump) / median(times.bare.jump),
    "<= 1.5",
  );
} finally {
  await app.stop();
}
