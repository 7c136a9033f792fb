import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { makeBook, makePng, paragraphText, xhtml } from "../lib/epub-fixture.mjs";
import { closeReader, EPUB_CONTAINER, openEpubReader } from "../lib/ui.mjs";

// What the page shown holds: its picture (loaded, and how it sits in the container), or
// its text.
const shown = `
  const el = ${EPUB_CONTAINER};
  const frame = el && el.querySelector("iframe");
  const doc = frame && frame.contentDocument;
  if (!el || el.dataset.ready !== "true" || !doc || !doc.body) return null;
  const img = doc.querySelector("img");
  if (!img) return doc.body.textContent.trim() ? { text: doc.body.textContent.trim() } : null;
  if (!img.complete || img.naturalWidth === 0) return null;
  const c = el.getBoundingClientRect(), f = frame.getBoundingClientRect(), r = img.getBoundingClientRect();
  return {
    src: img.getAttribute("src"),
    width: img.naturalWidth,
    fitted: r.height > 0 && f.top + r.top >= c.top - 1 && f.top + r.bottom <= c.bottom + 1 &&
      f.left + r.left >= c.left - 1 && f.left + r.right <= c.right + 1,
  };`;

const svgPage = (n) =>
  `<?xml version="1.0" encoding="utf-8"?><svg xmlns="http://www.w3.org/2000/svg" width="700" height="1000" viewBox="0 0 700 1000"><rect width="700" height="1000" fill="#3a6"/><text x="60" y="500" font-size="80">Page ${n}</text></svg>`;

async function importFile(session, file) {
  const r = await callInPage(session, "importSources", [{ type: "path", path: file }]);
  assert.equal(r.ok, true, r.error);
  assert.ok(r.value[0].book, JSON.stringify(r.value[0]));
}

async function openReader(session, title) {
  await openEpubReader(session, title);
  return session.waitFor(shown);
}

async function nextPage(session, before) {
  await session.execute(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true, cancelable: true })); return null;`,
  );
  return session.waitFor(
    `const s = (() => { ${shown} })(); return s && JSON.stringify(s) !== ${JSON.stringify(JSON.stringify(before))} ? s : null;`,
  );
}

test("books whose pages are pictures open and turn, each picture held whole on its page", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const books = [
      {
        title: "Raster Pages",
        sections: [1, 2].map((n) => ({
          href: `pages/p${n}.png`,
          text: makePng(600 + n, 900, n),
          type: "image/png",
        })),
      },
      {
        title: "Drawn Pages",
        sections: [1, 2].map((n) => ({
          href: `p${n}.svg`,
          text: svgPage(n),
          type: "image/svg+xml",
        })),
      },
      // A comic laid out page by page, as its pictures are.
      {
        title: "Fixed Pages",
        metadata: '<meta property="rendition:layout">pre-paginated</meta>',
        sections: [1, 2].map((n) => ({
          href: `page${n}.png`,
          text: makePng(1200, 1700 + n, n),
          type: "image/png",
        })),
      },
    ];
    for (const book of books) {
      const file = path.join(dirs.home, `${book.title}.epub`);
      writeFileSync(file, makeBook({ ...book, toc: null }));
      await importFile(session, file);
      const first = await openReader(session, book.title);
      assert.equal(first.fitted, true, JSON.stringify(first));
      assert.match(first.src, /^blob:/);
      const second = await nextPage(session, first);
      assert.equal(second.fitted, true, JSON.stringify(second));
      assert.notEqual(second.src, first.src);
      if (book.title === "Raster Pages") assert.deepEqual([first.width, second.width], [601, 602]);
      if (book.title === "Fixed Pages") assert.deepEqual([first.width, second.width], [1200, 1200]);
      await closeReader(session);
    }
  });
});

test("a section the book lacks shows why on its page, and the reader turns on past it", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const file = path.join(dirs.home, "gap.epub");
    writeFileSync(
      file,
      makeBook({
        title: "With A Gap",
        sections: [1, 2, 3].map((n) => ({
          href: `ch${n}.xhtml`,
          text: n === 2 ? null : xhtml(`Chapter ${n}`, `<p>${paragraphText(n, 1, 1)}</p>`),
        })),
        toc: [{ label: "Chapter 1", href: "ch1.xhtml" }],
      }),
    );
    await importFile(session, file);
    const first = await openReader(session, "With A Gap");
    assert.match(first.text, /^Chapter 1 paragraph 1/);
    const gap = await nextPage(session, first);
    assert.equal(gap.text.replace(/\s+/g, ""), "这一部分无法显示：书中的文件缺失或已损坏ch2.xhtml");
    const third = await nextPage(session, gap);
    assert.match(third.text, /^Chapter 3 paragraph 1/);
    await closeReader(session);
  });
});
