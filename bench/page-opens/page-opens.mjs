// Opens a hundred pages of every kind in a row through the shell's navigation, waiting each
// time for the page's editor, and reads the resident memory of the app's web process after
// the first page and after the last; prints the ratio of the two. Memory freed by the pages
// left behind shows as a ratio near 1; what they keep adds to it with every page.
import path from "node:path";
import { summary } from "../lib/timing.mjs";
import { webProcessMb } from "../lib/web-process.mjs";

const build = path.resolve(process.argv[2] ?? "build");
process.env.VANTLE_BINARY ??= path.join(build, "vantle");
const { callInPage, startApp } = await import("../../e2e/lib/app.mjs");
const { knowledgeBase } = await import("../../e2e/lib/wiki.mjs");
const { editorOf, writtenPages } = await import("../../e2e/lib/written-pages.mjs");

const PAGES = Number(process.env.PAGES ?? 100);

// Waits until the page has drawn two frames, so what the last open started has settled.
async function settle(session) {
  await session.executeAsync(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 500)));",
  );
}

const app = await startApp();
try {
  const { session, dirs } = app;
  const pages = writtenPages(PAGES);
  await knowledgeBase(session, dirs, Object.fromEntries(pages.map((p) => [p.rel, p.text])));
  const memory = [];
  const started = Date.now();
  for (const [i, { rel }] of pages.entries()) {
    await callInPage(session, "openWikiPage", rel);
    await session.waitFor(`return !!${editorOf(i)}`, { timeoutMs: 120000 });
    if (i === 0 || i === PAGES - 1) {
      await settle(session);
      memory.push(webProcessMb(dirs.config));
    }
  }
  const [first, last] = memory;
  console.log(
    `web process memory: ${first.toFixed(0)} MB after 1 page, ${last.toFixed(0)} MB after ${PAGES} pages (${((Date.now() - started) / 1000).toFixed(0)} s)`,
  );
  summary(
    `web process memory after ${PAGES} page opens`,
    "after 1 page open",
    last / first,
    "<= 1.5",
  );
} finally {
  await app.stop();
}
