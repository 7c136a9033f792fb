import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { FAKE_AI_URL, DEFAULT_TRANSLATION, startKeyedAiServer } from "../lib/fake-ai-server.mjs";
import { makePdf } from "../lib/pdf-fixture.mjs";
import { bodyHas, click, clickHandled, openShelf, sql } from "../lib/ui.mjs";

async function openReader(session, title) {
  await openShelf(session);
  await click(session, "button", `阅读：${title}`);
}

async function closeReader(session) {
  await session.execute(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })); return null;`,
  );
  await session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
}

async function savedPosition(session, bookId, wanted) {
  const matches = typeof wanted === "function" ? wanted : (p) => p === wanted;
  const end = Date.now() + 15000;
  for (;;) {
    const [row] = await sql(
      session,
      "SELECT cfi_position, progress_percent FROM reading_progress WHERE book_id = ?",
      [bookId],
    );
    if (row && matches(row.cfi_position)) return row;
    if (Date.now() > end) throw new Error(`${wanted} not saved: ${JSON.stringify(row)}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

// Resolves once the object behind the WeakRef window[name] is collected. The page cannot ask
// for a collection, so each check first allocates enough to bring one about: short-lived
// arrays, and a ballast kept from check to check, so that the old generation too grows past
// what the engine lets it before collecting it whole (short-lived arrays alone may only ever
// bring about young collections). The allocation runs from a timer, with none of the
// driver's call on the stack the engine scans, and throws once, so that the exception the
// engine keeps as its last is no longer one the closing reader threw; the reference is read
// in a later task.
async function collected(session, name) {
  const deadline = Date.now() + 90000;
  for (;;) {
    const gone = await session.executeAsync(
      `const [name, done] = arguments;
       setTimeout(() => {
         const ballast = (window.__gcBallast ??= []);
         if (ballast.length >= 40) ballast.length = 0;
         ballast.push(new Array(1 << 19).fill(ballast.length));
         let junk = [];
         for (let i = 0; i < 300; i++) {
           junk.push(new Array(100000).fill(i));
           if (junk.length > 20) junk = [];
         }
         try {
           throw new Error("collection check");
         } catch {}
         setTimeout(() => done(!window[name].deref()));
       });`,
      name,
    );
    if (gone) {
      await session.execute("window.__gcBallast = null; return null;");
      return;
    }
    if (Date.now() > deadline) throw new Error(`window.${name} was not collected`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Whether a page's canvas holds a drawing (it is emptied when the page leaves the window).
const drawn = (page) =>
  `const c = document.querySelector("#pdf-page-${page} canvas"); return !!c && c.width > 0;`;

// The page whose top is nearest the scroll area's top.
const topPage = `
  const pages = [...document.querySelectorAll('[id^="pdf-page-"]')];
  if (pages.length === 0) return null;
  const top = pages[0].parentElement.getBoundingClientRect().top;
  let best = null;
  for (const p of pages) {
    const d = Math.abs(p.getBoundingClientRect().top - top);
    if (!best || d < best.d) best = { d, n: Number(p.id.slice(9)) };
  }
  return best.n;`;

test("a 20-page PDF releases its drawn pages when closed, reopens at its page, and a selection on it is translated", async (t) => {
  const service = await startKeyedAiServer(t);
  await withApp(t, async ({ session, dirs }) => {
    await callInPage(session, "setServiceBaseUrls", { llm: FAKE_AI_URL, embedding: FAKE_AI_URL });
    const file = path.join(dirs.home, "pages.pdf");
    const pages = Array.from({ length: 20 }, (_, i) => `Page ${i + 1} of the harbour survey`);
    writeFileSync(file, makePdf({ title: "Harbour Survey", pages }));
    const r = await callInPage(session, "importSources", [{ type: "path", path: file }]);
    assert.equal(r.ok, true, r.error);
    const book = r.value[0].book;

    await openReader(session, "Harbour Survey");
    await session.waitFor(drawn(1), { timeoutMs: 30000 });
    assert.equal(await session.execute(`return !!document.getElementById("pdf-page-20")`), true);
    assert.equal(await session.execute(`return !!document.getElementById("pdf-page-21")`), false);

    // Scrolled to the last page: it is the current page, at 100 %, and saved.
    await session.execute(
      `document.getElementById("pdf-page-20").scrollIntoView({ block: "start" }); return null;`,
    );
    await session.waitFor(
      `return document.querySelector('[data-testid="reader-progress-pill"]').textContent === "第 20 页 100%"`,
    );
    await session.waitFor(drawn(18));
    assert.equal(await session.execute(drawn(10)), false, "far pages are cleared");

    // Page 12, then closed and reopened: back at page 12, with its neighbours drawn.
    await session.execute(
      `document.getElementById("pdf-page-12").scrollIntoView({ block: "start" }); return null;`,
    );
    const saved = await savedPosition(session, book.id, "page:12");
    assert.equal(saved.progress_percent, 60);
    // Closed, the reader lets go of every page it drew: its pixels and its text spans, and
    // then of its elements altogether.
    const drawnPages = await session.execute(
      `window.__drawnPages = [...document.querySelectorAll('[id^="pdf-page-"]')].filter(
         (p) => p.querySelector("canvas")?.width > 0 && p.querySelector(".textLayer").childElementCount > 0);
       window.__closedReader = new WeakRef(document.getElementById("pdf-page-1").parentElement);
       return window.__drawnPages.length;`,
    );
    assert.ok(drawnPages >= 3, `${drawnPages} pages drawn`);
    await closeReader(session);
    await session.waitFor(
      `return window.__drawnPages.every((p) => p.querySelector("canvas").width === 0 &&
         p.querySelector("canvas").height === 0 && p.querySelector(".textLayer").childElementCount === 0)`,
    );
    await session.execute(`window.__drawnPages = null; return null;`);
    await collected(session, "__closedReader");
    await openReader(session, "Harbour Survey");
    await session.waitFor(`return (() => { ${topPage} })() === 12`, { timeoutMs: 30000 });
    for (const p of [10, 11, 12, 13, 14, 15, 1, 2, 3]) await session.waitFor(drawn(p));
    await session.waitFor(`return document.querySelector("#pdf-page-12 .textLayer span")`);

    // A drag across page 12's text selects it and brings the bubble; its translation shows.
    const span = await session.execute(
      `const r = document.querySelector("#pdf-page-12 .textLayer span").getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height };`,
    );
    const y = Math.round(span.top + span.height / 2);
    await session.dragFromTo(
      Math.round(span.left + 1),
      y,
      Math.round(span.left + span.width - 2),
      y,
    );
    await session.waitFor(
      `return !!document.querySelector('[role="toolbar"][aria-label="划词操作"]')`,
    );
    await click(session, '[role="toolbar"] button', "翻译");
    await session.waitFor(
      `return document.querySelector('[role="dialog"][aria-label="翻译"]')?.textContent.includes(${JSON.stringify(DEFAULT_TRANSLATION.translation)})`,
    );
    assert.match(service.requests[0].json.messages[1].content, /Page 12 of the harbour/);

    // A refused key: the press that starts the next selection closes the card; the new
    // card says what happened in Chinese and offers the key settings, which open.
    service.queue("/chat/completions", {
      status: 401,
      json: { error: { message: "Authentication Fails, Your api key: ****e2e is invalid" } },
    });
    await session.dragFromTo(
      Math.round(span.left + 1),
      y,
      Math.round(span.left + span.width - 2),
      y,
    );
    await click(session, '[role="toolbar"] button', "翻译");
    await session.waitFor(
      `return document.querySelector('[role="dialog"][aria-label="翻译"]')?.textContent.includes("DeepSeek 拒绝了 API Key，请在设置中检查或更换")`,
    );
    await click(session, '[role="dialog"][aria-label="翻译"] button', "去设置");
    await session.waitFor(`return document.body.innerText.includes("API 设置")`);

    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});

// The width over the height of a page's box in the column.
const boxShape = (page) =>
  `const r = document.getElementById("pdf-page-${page}").getBoundingClientRect(); return r.width / r.height;`;

test("a page of its own size keeps that size once its drawing is dropped", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const file = path.join(dirs.home, "tides.pdf");
    const pages = Array.from({ length: 20 }, (_, i) => `Page ${i + 1} of the tide tables`);
    writeFileSync(file, makePdf({ title: "Tide Tables", pages, sizes: { 8: [792, 612] } }));
    const r = await callInPage(session, "importSources", [{ type: "path", path: file }]);
    assert.equal(r.ok, true, r.error);

    await openReader(session, "Tide Tables");
    await session.waitFor(drawn(1), { timeoutMs: 30000 });
    // Not drawn yet, page 8 is taken to be of page 1's size.
    assert.ok((await session.execute(boxShape(8))) < 1);
    await session.execute(
      `document.getElementById("pdf-page-8").scrollIntoView({ block: "start" }); return null;`,
    );
    await session.waitFor(`return !!document.querySelector("#pdf-page-8[data-drawn]")`);
    const shape = await session.execute(boxShape(8));
    assert.ok(Math.abs(shape - 792 / 612) < 0.01, `page 8 drawn ${shape}`);

    // Far from page 8 its drawing goes, and its box stays as it was drawn.
    await session.execute(
      `document.getElementById("pdf-page-20").scrollIntoView({ block: "start" }); return null;`,
    );
    await session.waitFor(`return !!document.querySelector("#pdf-page-20[data-drawn]")`);
    await session.waitFor(
      `const c = document.querySelector("#pdf-page-8 canvas"); return !c || c.width === 0;`,
    );
    assert.ok(Math.abs((await session.execute(boxShape(8))) - shape) < 0.01);
    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});

test("broken PDFs show the load error and a text-free first page the scanned warning", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const whole = makePdf({ pages: ["one", "two"] });
    const files = {
      cut: whole.slice(0, 60),
      scan: makePdf({ pages: [null, "later text"] }),
    };
    for (const [name, bytes] of Object.entries(files)) {
      writeFileSync(path.join(dirs.home, `${name}.pdf`), bytes);
      await sql(
        session,
        "INSERT INTO books (id, file_path, title, author, format, created_at) VALUES (?, ?, ?, '', 'pdf', ?)",
        [name, path.join(dirs.home, `${name}.pdf`), name, Date.now()],
      );
    }
    await callInPage(session, "reloadBooks");

    await openReader(session, "cut");
    await session.waitFor(
      `return [...document.querySelectorAll("p")].some((p) => /^加载失败：.+/.test(p.textContent))`,
      { timeoutMs: 30000 },
    );
    await closeReader(session);
    await openReader(session, "scan");
    await session.waitFor(bodyHas("此 PDF 为扫描版，暂不支持划词翻译"), { timeoutMs: 30000 });
    await session.waitFor(drawn(2));
  });
});

test("an article shows stored hostile markup inert and reopens at its paragraph", async (t) => {
  await withApp(t, async ({ session }) => {
    const filler = "The estuary carries silt to the sea and the tide brings it back again. ".repeat(
      6,
    );
    const body = Array.from({ length: 40 }, (_, i) => `<p>Paragraph ${i}. ${filler}</p>`).join("");
    const hostile =
      `<p onmouseover="window.__hostile=1">Top <a href="javascript:window.__hostile=2">bad link</a></p>` +
      `<script>window.__hostile=3</script><img src="nowhere.png" onerror="window.__hostile=4">` +
      `<svg><script>window.__hostile=5</script></svg><iframe srcdoc="<script>parent.__hostile=6</script>"></iframe>`;
    await sql(
      session,
      "INSERT INTO books (id, file_path, title, author, format, source_url, created_at) VALUES ('art', '', 'Estuary', '', 'article', 'https://news.example/estuary', ?)",
      [Date.now()],
    );
    await sql(session, "INSERT INTO content_raw (book_id, raw_text) VALUES ('art', ?)", [
      hostile + body,
    ]);
    await callInPage(session, "reloadBooks");

    await openReader(session, "Estuary");
    await session.waitFor(bodyHas("Paragraph 39."), { timeoutMs: 30000 });
    // The view keeps the click from following the link; nothing else of the markup ran.
    assert.deepEqual(await clickHandled(session, "a", "bad link"), { prevented: true });
    assert.equal(await session.execute(`return window.__hostile ?? null`), null);
    assert.equal(
      await session.execute(
        `return document.querySelectorAll(".article-reader script, .article-reader iframe, .article-reader [onerror]").length`,
      ),
      0,
    );

    await session.execute(
      `document.querySelector('[data-para-index="30"]').scrollIntoView({ block: "start" }); return null;`,
    );
    // The current paragraph is the last one at least half in view: about the 30th.
    const saved = await savedPosition(session, "art", (p) => /^para:(29|3[0-5])$/.test(p));
    await closeReader(session);
    await openReader(session, "Estuary");
    const para = Number(saved.cfi_position.slice(5));
    await session.waitFor(
      `const p = document.querySelector('[data-para-index="${para}"]');
       const a = document.querySelector(".article-reader");
       return !!p && !!a && Math.abs(p.getBoundingClientRect().top - a.getBoundingClientRect().top) < 4;`,
    );
    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});
