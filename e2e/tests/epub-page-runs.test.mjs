// Books whose pages do not run left to right, or are fixed pictures, in the real reader:
// vertical Japanese, right-to-left Arabic, pages that hold only a picture or a sound, and a
// fixed-layout book.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { makeDirectedEpub, makeFixedLayoutEpub } from "../lib/epub-fixture.mjs";
import { closeReader, EPUB_CONTAINER, openEpubReader, sql } from "../lib/ui.mjs";

const ARROW_RIGHT = "\uE014";
const ARROW_LEFT = "\uE012";

// The section shown and the first paragraph whose first character is on the page shown,
// measured in the window, so it holds whichever way the pages run.
const pageState = `
  const el = ${EPUB_CONTAINER};
  const frame = el && el.querySelector("iframe");
  const doc = frame && frame.contentDocument;
  // A frame still loading its section has no title yet, and one still being laid out is
  // hidden: until it shows, its turn is still running, and a press would be dropped.
  if (!el || el.dataset.ready !== "true" || !doc || !doc.body || !doc.title) return null;
  if (getComputedStyle(frame).visibility === "hidden") return null;
  const c = el.getBoundingClientRect();
  const f = frame.getBoundingClientRect();
  const first = [...doc.body.querySelectorAll("p, h1")].find((p) => {
    const text = p.firstChild;
    if (!text || text.nodeType !== 3) return false;
    const range = doc.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 1);
    const r = range.getBoundingClientRect();
    const x = f.left + r.left + r.width / 2, y = f.top + r.top + r.height / 2;
    return r.width > 0 && x >= c.left && x < c.right && y >= c.top && y < c.bottom;
  });
  return { section: doc.title, first: first ? first.textContent.split(" ")[0] : null };`;

const page = (session) => session.waitFor(pageState);

async function turnsFrom(session, before) {
  return session.waitFor(
    `const s = (() => { ${pageState} })();
     return s && (s.first !== ${JSON.stringify(before.first)} || s.section !== ${JSON.stringify(before.section)}) ? s : null;`,
  );
}

async function importBook(session, file) {
  const r = await callInPage(session, "importSources", [{ type: "path", path: file }]);
  assert.equal(r.ok, true, r.error);
  return r.value[0].book;
}

async function openReader(session, title) {
  await openEpubReader(session, title);
  return page(session);
}

// The position saved after a moment: the first save written after it (in the section with
// the given place in the book's order, when given: a page without text is reported a moment
// after it shows, and the page before may be saved in between).
async function savedAfter(session, bookId, moment, section) {
  const step = section === undefined ? null : `epubcfi(/6/${2 * (section + 1)}!`;
  const end = Date.now() + 20000;
  for (;;) {
    const [row] = await sql(
      session,
      "SELECT cfi_position, last_read_at FROM reading_progress WHERE book_id = ?",
      [bookId],
    );
    if (row && row.last_read_at > moment && (!step || row.cfi_position.startsWith(step)))
      return row.cfi_position;
    if (Date.now() > end)
      throw new Error(`no position saved after ${moment}: ${JSON.stringify(row)}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

const pageTime = (session) => session.execute(`return Date.now()`);

async function clickZone(session, fx) {
  const { x, y } = await session.execute(
    `const r = ${EPUB_CONTAINER}.getBoundingClientRect(); return { x: r.left + r.width * arguments[0], y: r.top + r.height / 2 };`,
    fx,
  );
  await session.clickAt(Math.round(x), Math.round(y));
}

test("a book reopens on the page it was left at, whichever way its pages run, also on a page of only a picture or a sound", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const cases = [
      // Pages that hold no text: turned onto from the chapter before.
      { kind: "ltr", title: "Tide Media", forward: ARROW_RIGHT, until: "Picture", section: 1 },
      { kind: "ltr", title: "Tide Sound", forward: ARROW_RIGHT, until: "Sound", section: 2 },
      { kind: "vertical", title: "潮だまり", forward: ARROW_LEFT, turns: 3 },
      { kind: "rtl", title: "برك المد", forward: ARROW_LEFT, turns: 3 },
    ];
    for (const c of cases) {
      const file = path.join(dirs.home, `${c.title}.epub`);
      writeFileSync(
        file,
        makeDirectedEpub({ title: c.title, kind: c.kind, media: c.kind === "ltr" }),
      );
      const book = await importBook(session, file);
      let shown = await openReader(session, c.title);
      assert.deepEqual(shown, { section: "Chapter 1", first: "1-0" }, c.title);
      for (let turn = 0; c.until ? shown.section !== c.until : turn < c.turns; turn++) {
        assert.ok(turn < 20, `${c.title}: ${JSON.stringify(shown)}`);
        await session.pressKeys(c.forward);
        const next = await turnsFrom(session, shown);
        // Forward is forward: the pages of the chapter come in their order.
        if (next.section === shown.section && next.first && shown.first)
          assert.ok(
            Number(next.first.split("-")[1]) > Number(shown.first.split("-")[1]),
            `${c.title}: ${shown.first} then ${next.first}`,
          );
        shown = next;
      }
      const left = await pageTime(session);
      await savedAfter(session, book.id, left, c.section);
      await closeReader(session);

      const reopened = await pageTime(session);
      assert.deepEqual(await openReader(session, c.title), shown, c.title);
      // Shown again and left alone, the page saves a place on itself, not on a page before:
      // opened once more, the book shows the same page. (In vertical text the place named for
      // one page is not always the same character of it.)
      await savedAfter(session, book.id, reopened);
      assert.deepEqual(await page(session), shown, c.title);
      await closeReader(session);
      assert.deepEqual(await openReader(session, c.title), shown, c.title);

      if (c.kind === "rtl") {
        // The page button on the left turns forward.
        assert.equal(
          await session.execute(
            `const b = document.querySelector('button[aria-label="下一页"]').getBoundingClientRect();
             return b.right <= ${EPUB_CONTAINER}.getBoundingClientRect().left;`,
          ),
          true,
        );
        // The other key and the right zone turn back; the left zone forward.
        await session.pressKeys(ARROW_RIGHT);
        const back = await turnsFrom(session, shown);
        assert.ok(Number(back.first.split("-")[1]) < Number(shown.first.split("-")[1]));
        await clickZone(session, 0.1);
        assert.deepEqual(await turnsFrom(session, back), shown);
        await clickZone(session, 0.9);
        assert.deepEqual(await turnsFrom(session, shown), back);
      }
      await closeReader(session);
    }
    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});

test("a fixed-layout page is scaled whole into the reading area, centred, and shows its content", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const file = path.join(dirs.home, "fixed.epub");
    writeFileSync(file, makeFixedLayoutEpub({ title: "Fixed Pages", pages: 3 }));
    await importBook(session, file);
    let shown = await openReader(session, "Fixed Pages");
    for (let n = 1; n <= 3; n++) {
      assert.equal(shown.section, `Page ${n}`);
      const fit = await session.execute(
        `const el = ${EPUB_CONTAINER}, frame = el.querySelector("iframe"), doc = frame.contentDocument;
         const c = el.getBoundingClientRect(), f = frame.getBoundingClientRect();
         const s = doc.getElementById("sheet").getBoundingClientRect();
         const corner = doc.getElementById("corner"), k = corner.getBoundingClientRect();
         const hit = doc.elementFromPoint(k.left + k.width / 2, k.top + k.height / 2);
         const header = document.querySelector('[data-slot="reader-header"]').getBoundingClientRect();
         return {
           inside: f.left + s.left >= c.left - 1 && f.top + s.top >= c.top - 1 &&
             f.left + s.right <= c.right + 1 && f.top + s.bottom <= c.bottom + 1,
           belowHeader: f.top + s.top >= header.bottom - 1,
           fills: Math.abs(s.width - c.width) <= 1 || Math.abs(s.height - c.height) <= 1,
           ratio: Math.abs(s.width / s.height - 600 / 800) < 0.01,
           centred: Math.abs((f.left + s.left - c.left) - (c.right - f.left - s.right)) <= 1 &&
             Math.abs((f.top + s.top - c.top) - (c.bottom - f.top - s.bottom)) <= 1,
           content: hit === corner && corner.textContent,
           backdrop: getComputedStyle(doc.body).backgroundImage !== "none",
         };`,
      );
      assert.deepEqual(
        fit,
        {
          inside: true,
          belowHeader: true,
          fills: true,
          ratio: true,
          centred: true,
          content: `P${n}`,
          // The last page's picture is its body's background, which stays drawn.
          backdrop: n === 3,
        },
        `page ${n}`,
      );
      if (n < 3) {
        await session.pressKeys(ARROW_RIGHT);
        shown = await turnsFrom(session, shown);
      }
    }
  });
});
