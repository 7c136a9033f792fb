// Times the import of a 300-page PDF's text in the running app, from the call until the
// background parse reports the character count, against pdftotext on the same file: one
// warm-up each (the first import also loads pdf.js into the page), then runs alternating
// which side goes first, median against median. The page's longest gap between 10 ms timer
// ticks during the import shows whether the window stayed responsive.
import { spawnSync } from "node:child_process";
import { copyFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { startApp } from "../../e2e/lib/app.mjs";
import { RUNS, alternate, describe, median, summary, timed } from "../lib/timing.mjs";
import { makePdf } from "../../e2e/lib/pdf-fixture.mjs";

const PAGES = 300;
const line = "The tide pools at the north end of the beach fill with anemones, crabs and small fish every morning. ";

const app = await startApp();
try {
  const source = path.join(app.dirs.home, "long.pdf");
  writeFileSync(source, makePdf({ title: "Long", pages: Array.from({ length: PAGES }, (_, i) => `${i + 1} ${line.repeat(20)}`) }));

  const gaps = [];
  const pdftotext = () =>
    timed(() => {
      const r = spawnSync("pdftotext", [source, "-"], { stdio: ["ignore", "ignore", "inherit"] });
      if (r.status !== 0) throw new Error("pdftotext failed");
    });
  const importCopy = async (i) => {
    // Each run imports its own copy: the same path twice is a duplicate.
    const copy = path.join(app.dirs.home, `long-${i}.pdf`);
    copyFileSync(source, copy);
    const r = await app.session.executeAsync(
      `const [p, done] = arguments;
       const e2e = window.__vantle_e2e;
       let last = performance.now(), maxGap = 0;
       const timer = setInterval(() => { const now = performance.now(); maxGap = Math.max(maxGap, now - last); last = now; }, 10);
       const t0 = performance.now();
       e2e.importSources([{ type: "path", path: p }]).then((outcomes) => {
         const id = outcomes[0].book && outcomes[0].book.id;
         if (!id) { clearInterval(timer); done({ error: JSON.stringify(outcomes) }); return; }
         const poll = () => {
           const b = e2e.shelfBooks().find((x) => x.id === id);
           if (b && b.totalChars != null) { clearInterval(timer); done({ ms: performance.now() - t0, maxGap, chars: b.totalChars }); }
           else setTimeout(poll, 5);
         };
         poll();
       }, (e) => { clearInterval(timer); done({ error: String(e) }); });`,
      copy,
    );
    if (r.error || !(r.chars > 0)) throw new Error(`import failed: ${JSON.stringify(r)}`);
    return r;
  };
  pdftotext();
  await importCopy("warm");
  const { a: page, b: tool } = await alternate(
    RUNS,
    async (i) => {
      const r = await importCopy(i);
      gaps.push(r.maxGap);
      return r.ms;
    },
    pdftotext,
  );
  console.log(`import of a ${PAGES}-page PDF's text: ${describe(page)}; pdftotext: ${describe(tool)}`);
  console.log(`longest gap between the page's timer ticks during each import: ${gaps.map((g) => g.toFixed(0)).join(", ")} ms`);
  summary(`import of a ${PAGES}-page PDF's text`, "pdftotext", median(page) / median(tool), "<= 3");
} finally {
  await app.stop();
}
