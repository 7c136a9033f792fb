// A text file of 20 MB opened in the real app's reader, against one of 35 KB (a licence
// as Debian ships it, which the long one repeats): the time from the press on the shelf
// until the text's first paragraph is drawn, and the page's longest gap between frames
// while the long one opens and while it is scrolled through. The two take turns going first.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { startApp } from "../../e2e/lib/app.mjs";
import { openShelf } from "../../e2e/lib/ui.mjs";
import { RUNS, alternate, describe, median, summary } from "../lib/timing.mjs";

const licence = readFileSync("/usr/share/common-licenses/GPL-3", "utf8");

// Presses the shelf's read button of a title and answers the milliseconds until its first
// paragraph is drawn, with the longest gap between two frames meanwhile.
const openAndTime = `const [title, done] = arguments;
  const button = document.querySelector('button[aria-label="阅读：' + title + '"]');
  if (!button) return done({ error: "no book " + title });
  let last = performance.now(), gap = 0;
  const t0 = performance.now();
  button.click();
  const tick = () => {
    const now = performance.now();
    gap = Math.max(gap, now - last);
    last = now;
    if (document.querySelector('.article-reader [data-para-index="0"]')) done({ ms: now - t0, gap });
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

// Scrolls the open text to its end in 20 steps, a frame apart; answers the longest gap.
const scrollThrough = `const done = arguments[0];
  const area = document.querySelector(".article-reader");
  let step = 0, last = performance.now(), gap = 0;
  const tick = () => {
    const now = performance.now();
    gap = Math.max(gap, now - last);
    last = now;
    if (step++ === 20) return done(gap);
    area.scrollTop = (area.scrollHeight * step) / 20;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

const closeReader = `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  return null;`;

const app = await startApp();
try {
  const { session, dirs } = app;
  const small = path.join(dirs.home, "short.txt");
  const large = path.join(dirs.home, "long.txt");
  writeFileSync(small, licence);
  writeFileSync(large, licence.repeat(Math.ceil(20_000_000 / licence.length)));
  const outcomes = await session.executeAsync(
    `const [files, done] = arguments;
     window.__vantle_e2e.importSources(files.map((path) => ({ type: "path", path }))).then(done, (e) => done(String(e)));`,
    [small, large],
  );
  if (!Array.isArray(outcomes) || outcomes.some((o) => !o.book)) throw new Error(JSON.stringify(outcomes));
  // The import's background count reads each file again; wait for it to end.
  await session.waitFor(
    `return window.__vantle_e2e.shelfBooks().every((b) => b.totalChars != null)`,
    { timeoutMs: 120000 },
  );

  const openGaps = [];
  const scrollGaps = { long: [], short: [] };
  const open = async (title) => {
    await openShelf(session);
    const r = await session.executeAsync(openAndTime, title);
    if (r.error) throw new Error(r.error);
    if (title === "long") openGaps.push(r.gap);
    scrollGaps[title].push(await session.executeAsync(scrollThrough));
    await session.execute(closeReader);
    await session.waitFor(`return !document.querySelector(".article-reader")`);
    return r.ms;
  };
  const { a: long, b: short } = await alternate(RUNS, () => open("long"), () => open("short"));
  const gaps = (xs) => xs.map((g) => g.toFixed(0)).join(", ");
  console.log(`20 MB text opened: ${describe(long)}`);
  console.log(`35 KB text opened: ${describe(short)}`);
  console.log(`longest gap between frames while the 20 MB text opened: ${gaps(openGaps)} ms`);
  console.log(
    `longest gap between frames while scrolled through in 20 steps: 20 MB ${gaps(scrollGaps.long)} ms; 35 KB ${gaps(scrollGaps.short)} ms`,
  );
  summary("open a 20 MB text", "open a 35 KB text", median(long) / median(short), "<= 3");
  summary(
    "scroll through a 20 MB text (longest frame)",
    "the same for a 35 KB text",
    median(scrollGaps.long) / median(scrollGaps.short),
    "<= 1.5",
  );
} finally {
  await app.stop();
}
