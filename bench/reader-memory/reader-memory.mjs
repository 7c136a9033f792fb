// Opens and closes the same book in the reader twenty times in the running app, once for an
// EPUB with pictures and once for a 504-page PDF (each in an app of its own), and reads the
// resident memory of the app's web process after the first cycle and after the last; prints
// the ratio of the two for each. What a closed reader releases shows as a ratio near 1; what
// it keeps adds to it with every cycle.
import { statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { summary } from "../lib/timing.mjs";
import { webProcessMb } from "../lib/web-process.mjs";

const build = path.resolve(process.argv[2] ?? "build");
process.env.VANTLE_BINARY ??= path.join(build, "vantle");
const { callInPage, startApp } = await import("../../e2e/lib/app.mjs");
const { makeEpub, makePng } = await import("../../e2e/lib/epub-fixture.mjs");
const { makePdf } = await import("../../e2e/lib/pdf-fixture.mjs");
const { click, closeReader, openEpubReader, openShelf } = await import("../../e2e/lib/ui.mjs");

const CYCLES = Number(process.env.CYCLES ?? 20);
// Which readers to run, e.g. READERS=pdf.
const READERS = (process.env.READERS ?? "epub,pdf").split(",");
const PDF_PAGES = 504;

// Waits until the page has drawn two frames and then stayed idle a while, so what the last
// close let go of can be collected before memory is read.
async function settle(session) {
  await session.executeAsync(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 1500)));",
  );
}

const LINE =
  "The survey of the harbour walls recorded the height of every course of stone and the state of its mortar. ";

const books = {
  epub: {
    file: "cycles.epub",
    title: "Cycle Book",
    bytes: () =>
      makeEpub({
        title: "Cycle Book",
        chapters: 12,
        paragraphs: 100,
        repeat: 4,
        images: Array.from({ length: 3 }, (_, i) => makePng(560, 480, i + 1)),
      }),
    open: (session) => openEpubReader(session, "Cycle Book"),
  },
  pdf: {
    file: "cycles.pdf",
    title: "Cycle Survey",
    bytes: () =>
      makePdf({
        title: "Cycle Survey",
        pages: Array.from({ length: PDF_PAGES }, (_, p) =>
          Array.from({ length: 45 }, (_, l) => `${p + 1}.${l + 1} ${LINE.slice(0, 80)}`),
        ),
      }),
    async open(session) {
      await openShelf(session);
      await click(session, "button", "阅读：Cycle Survey");
      await session.waitFor(
        `const c = document.querySelector("#pdf-page-1 canvas");
         return !!c && c.width > 0 && !!document.querySelector("#pdf-page-1 .textLayer span")`,
        { timeoutMs: 60000 },
      );
    },
  },
};

async function cycles(kind) {
  const book = books[kind];
  const app = await startApp();
  try {
    const { session, dirs } = app;
    const file = path.join(dirs.home, book.file);
    writeFileSync(file, book.bytes());
    const imported = await callInPage(session, "importSources", [{ type: "path", path: file }]);
    if (!imported.ok || !imported.value[0].book) throw new Error(JSON.stringify(imported));
    // The import reads the whole text in the background; the cycles start once it is done.
    await session.waitFor(
      `return window.__vantle_e2e.shelfBooks().find((b) => b.id === ${JSON.stringify(imported.value[0].book.id)})?.totalChars != null`,
      { timeoutMs: 600000 },
    );
    const memory = [];
    for (let i = 0; i < CYCLES; i++) {
      await book.open(session);
      await closeReader(session);
      await settle(session);
      memory.push(webProcessMb(dirs.config));
    }
    const first = memory[0];
    const last = memory[memory.length - 1];
    console.log(
      `${kind} (${(statSync(file).size / 1e6).toFixed(1)} MB): web process memory by cycle ${memory.map((m) => m.toFixed(0)).join(" ")} MB`,
    );
    summary(
      `web process memory after ${CYCLES} ${kind} reader cycles`,
      "after 1 cycle",
      last / first,
      "<= 1.1",
    );
  } finally {
    await app.stop();
  }
}

for (const kind of READERS) await cycles(kind);
