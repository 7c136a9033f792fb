import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { createServer } from "node:http";
import { createServer as createTcpServer } from "node:net";
import { callInPage, waitFor, withApp } from "../lib/app.mjs";
import { listenWhenFree } from "../lib/fake-ai-server.mjs";
import { mathmlPaper, manualPage, newsPost, texNote } from "../lib/article-pages.mjs";
import { makePng } from "../lib/epub-fixture.mjs";
import { bodyHas, click, find, openShelf, selectText, sql } from "../lib/ui.mjs";

// A host on loopback that answers the paths in its routes (path -> [type, body]) and
// records every request. `port` 0 takes a free one.
async function host(port, name) {
  const requests = [];
  const routes = new Map();
  const server = createServer((req, res) => {
    requests.push(req.url);
    const route = routes.get(req.url);
    if (route) res.writeHead(200, { "Content-Type": route[0] }).end(route[1]);
    else res.writeHead(404).end();
  });
  await listenWhenFree(server, port);
  return {
    base: `http://${name}:${server.address().port}`,
    routes,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

// An https image host with no certificate anyone trusts: it records each TLS handshake that
// reaches it, so a test sees the request made, and closes the connection.
async function tlsHost() {
  const handshakes = [];
  const server = createTcpServer((socket) => {
    socket.once("data", (bytes) => {
      handshakes.push(bytes[0]);
      socket.destroy();
    });
    socket.on("error", () => {});
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    base: `https://127.0.0.1:${server.address().port}`,
    handshakes,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const pathOf = (url) => {
  const u = new URL(url);
  return u.pathname + u.search;
};

// The images the reader shows: their address, whether they loaded, and their width.
const shownImages = `return [...document.querySelectorAll(".article-reader article img")].map((img) =>
  ({ src: img.getAttribute("src"), width: img.complete ? img.naturalWidth : -1 }))`;

const assetFile = (src) => decodeURIComponent(src.slice("asset://localhost/".length));

async function openReader(session, title) {
  await openShelf(session);
  await click(session, "button", `阅读：${title}`);
}

async function openSubscriptions(session) {
  if (!(await session.execute(find('[aria-controls="app-page-panel"]', "订阅"))))
    await click(session, "button", "资料库");
  await click(session, '[aria-controls="app-page-panel"]', "订阅");
  await session.waitFor(`return !!document.querySelector('nav[aria-label="订阅源"]')`);
}

// What the open article draws of its formulas: KaTeX's (with their TeX source) and the
// MathML that came with it (its text, and whether it takes up room on the page).
const drawnFormulas = `const article = document.querySelector(".article-reader article");
  if (!article) return null;
  const katex = [...article.querySelectorAll(".katex")];
  return {
    katex: katex.map((k) => [
      k.parentElement.classList.contains("katex-display") ? "display" : "inline",
      k.querySelector('annotation[encoding="application/x-tex"]').textContent.trim().replace(/\\s+/g, " "),
    ]),
    scrolls: [...article.querySelectorAll(".katex-display")].map((d) => getComputedStyle(d).overflowX),
    mathml: [...article.querySelectorAll("math")].filter((m) => !m.closest(".katex")).map((m) =>
      [m.textContent, m.getBoundingClientRect().width > 0]),
  };`;

async function closeReader(session) {
  await session.execute(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })); return null;`,
  );
  await session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
}

// Serves each image of a page from the host its address names.
function serveImages(hosts, images) {
  for (const image of images) {
    const host = hosts.find((h) => image.url.startsWith(h.base + "/"));
    host.routes.set(pathOf(image.url), ["image/png", makePng(image.width, image.width)]);
  }
}

test("articles keep their images and formulas: http images copied at import or when first shown, https ones tried, the copies shown; TeX drawn and MathML kept in articles and feed items, hostile MathML inert", async (t) => {
  const cdn = await host(0, "127.0.0.1");
  t.after(cdn.close);
  const site = await host(3001, "localhost");
  t.after(site.close);
  const secure = await tlsHost();
  t.after(secure.close);
  const post = newsPost({ site: site.base, cdn: cdn.base, secure: secure.base });
  const address = `${site.base}/2024/05/herons-return/`;
  site.routes.set(pathOf(address), ["text/html; charset=UTF-8", post.html]);
  const copied = [post.images.cdn, post.images.lazy, post.images.relative];
  serveImages([cdn, site], copied);
  const manual = manualPage({ site: site.base });
  const manualAddress = `${site.base}/manual/latest/installing.html`;
  site.routes.set(pathOf(manualAddress), ["text/html", manual.html]);
  serveImages([site], [manual.images.base, manual.images.up]);

  await withApp(t, async ({ session, dirs }) => {
    const imported = await callInPage(session, "importSources", [
      { type: "path", path: address },
      { type: "path", path: manualAddress },
    ]);
    const [book, manualBook] = imported.value.map((o) => o.book);
    assert.equal(book?.title, "Herons return to the estuary", JSON.stringify(imported));

    // The manual's relative images went through its <base href>, to the versioned folder.
    const manualText = await waitFor(async () => {
      const text = (await callInPage(session, "getContentRawText", manualBook.id)).value;
      return (text.match(/src="asset:/g) ?? []).length === 2 && text;
    }, "the manual's images copied");
    assert.ok(site.requests.includes("/manual/2.0/images/flow-diagram.png"), site.requests.join());
    assert.ok(!site.requests.some((r) => r.startsWith("/manual/latest/images")));
    assert.match(manualText, /href="http:\/\/localhost:3001\/manual\/2\.0\/calibration\.html"/);

    // The import starts the copies itself; nobody has opened the article yet.
    const stored = await waitFor(async () => {
      const text = (await callInPage(session, "getContentRawText", book.id)).value;
      return (text.match(/src="asset:/g) ?? []).length === copied.length && text;
    }, "the images copied after the import");
    for (const image of copied) {
      const host = image.url.startsWith(cdn.base) ? cdn : site;
      assert.ok(host.requests.includes(pathOf(image.url)), `${image.url} was not asked for`);
    }
    // The https image was asked for too; with no trusted certificate it stays remote.
    assert.ok(secure.handshakes.length > 0 && secure.handshakes.every((b) => b === 0x16));
    assert.ok(stored.includes(`src="${post.images.secure.url}"`));

    await openReader(session, book.title);
    const shown = await session.waitFor(
      `const imgs = (() => { ${shownImages} })(); return imgs.length === 4 && imgs.every((i) => i.width !== -1 || i.src.startsWith("https:")) && imgs`,
    );
    assert.deepEqual(
      shown.filter((i) => i.src.startsWith("asset:")).map((i) => i.width),
      copied.map((i) => i.width),
    );
    for (const { src } of shown.filter((i) => i.src.startsWith("asset:"))) {
      const file = assetFile(src);
      assert.ok(file.startsWith(`${dirs.data}/`) && file.includes(`/article_images/${book.id}/`));
      assert.ok(existsSync(file) && readFileSync(file).length > 0, file);
    }
    await closeReader(session);

    // An article stored with remote images and never localised: showing it starts the copy,
    // and the shown image switches to it in place.
    const later = { url: `${cdn.base}/uploads/2024/06/egret.png`, width: 20 };
    serveImages([cdn], [later]);
    await sql(
      session,
      "INSERT INTO books (id, file_path, title, author, format, source_url, created_at) VALUES ('old', 'https://news.example/egret', 'Egret', '', 'article', 'https://news.example/egret', ?)",
      [Date.now()],
    );
    await sql(session, "INSERT INTO content_raw (book_id, raw_text) VALUES ('old', ?)", [
      `<p>An egret was seen on the marsh.</p><p><img src="${later.url}" alt="egret"></p>`,
    ]);
    await callInPage(session, "reloadBooks");
    await openReader(session, "Egret");
    const [egret] = await session.waitFor(
      `const imgs = (() => { ${shownImages} })(); return imgs.length === 1 && imgs[0].src.startsWith("asset:") && imgs[0].width > 0 && imgs`,
    );
    assert.equal(egret.width, later.width);
    assert.ok(cdn.requests.includes(pathOf(later.url)));
    assert.ok(existsSync(assetFile(egret.src)));
    await closeReader(session);

    await formulas(session, site);
    await longText(session, dirs);
    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});

// TeX in articles and feed items is drawn by KaTeX; MathML is kept with its text and drawn;
// hostile MathML runs nothing.
async function formulas(session, site) {
  const katexPage = readFileSync(
    new URL("../../web/node_modules/katex/contrib/auto-render/index.html", import.meta.url),
  );
  site.routes.set("/katex/auto-render.html", ["text/html", katexPage]);
  site.routes.set("/2023/11/harmonic-constants.html", ["text/html", texNote()]);
  const paper = mathmlPaper({ beacon: site.base });
  site.routes.set("/html/2405.01234v1", ["text/html", paper.html]);
  site.routes.set("/notes/feed.xml", [
    "application/rss+xml",
    `<?xml version="1.0" encoding="UTF-8"?><rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"><channel><title>Field notes</title><link>${site.base}/notes/</link>
<item><title>Triangular numbers</title><link>${site.base}/notes/triangular</link><guid>tri-1</guid><pubDate>${new Date().toUTCString()}</pubDate>
<description>Adding up the first n numbers.</description>
<content:encoded><![CDATA[<p>The first n numbers add up to $\\frac{n(n+1)}{2}$, and so do <math><mi>n</mi><mo>+</mo><mn>1</mn></math> dots in a row.</p>]]></content:encoded></item>
</channel></rss>`,
  ]);

  const imported = await callInPage(session, "importSources", [
    { type: "path", path: `${site.base}/katex/auto-render.html` },
    { type: "path", path: `${site.base}/2023/11/harmonic-constants.html` },
    { type: "path", path: `${site.base}/html/2405.01234v1` },
  ]);
  const [katexBook, noteBook, paperBook] = imported.value.map((o) => o.book);
  assert.ok(paperBook, JSON.stringify(imported));

  // The KaTeX project's own example: the formula that does not parse stays as text, code and
  // pre keep their dollars.
  await openReader(session, katexBook.title);
  let drawn = await session.waitFor(
    `const d = (() => { ${drawnFormulas} })(); return d?.katex.length > 0 && d`,
  );
  assert.deepEqual(drawn.katex, [
    ["inline", "math \\frac12"],
    ["display", "\\text{displaymath} \\frac{1}{2}"],
    ["display", "\\int_2^3"],
    ["inline", "and math"],
    ["inline", "math with a \\$ sign"],
  ]);
  assert.deepEqual(drawn.scrolls, ["auto", "auto"]);
  assert.ok(await session.execute(bodyHas("$\\unsupported$")));
  assert.ok(await session.execute(bodyHas("Stuff in a $pre tag$")));
  await closeReader(session);

  await openReader(session, noteBook.title);
  drawn = await session.waitFor(
    `const d = (() => { ${drawnFormulas} })(); return d?.katex.length > 0 && d`,
  );
  assert.deepEqual(
    drawn.katex.map(([kind]) => kind),
    ["inline", "inline", "display", "inline", "inline", "inline", "display", "inline"],
  );
  assert.ok(await session.execute(bodyHas("$ tidefit --constituents")));
  await closeReader(session);

  // The paper's MathML, imported: every formula kept with its text and drawn by the web view.
  const formulasText = ["x=−b±b2−4​a​c2​a", "∑k=1nk"];
  await openReader(session, paperBook.title);
  drawn = await session.waitFor(
    `const d = (() => { ${drawnFormulas} })(); return d?.mathml.length > 0 && d`,
  );
  assert.deepEqual(
    drawn.mathml.slice(0, 2),
    formulasText.map((text) => [text, true]),
  );
  assert.ok(!(await session.execute(bodyHas("\\frac{-b"))), "the TeX annotation is not shown");
  await closeReader(session);

  // The same page stored raw, as an older version or another route might have: the view's
  // own sanitising keeps the formulas and leaves the hostile ones inert.
  await sql(
    session,
    "INSERT INTO books (id, file_path, title, author, format, created_at) VALUES ('raw-paper', '', 'Raw paper', '', 'article', ?)",
    [Date.now()],
  );
  await sql(session, "INSERT INTO content_raw (book_id, raw_text) VALUES ('raw-paper', ?)", [
    paper.html,
  ]);
  await callInPage(session, "reloadBooks");
  await openReader(session, "Raw paper");
  drawn = await session.waitFor(
    `const d = (() => { ${drawnFormulas} })(); return d?.mathml.length > 0 && d`,
  );
  assert.deepEqual(
    drawn.mathml.slice(0, 2),
    formulasText.map((text) => [text, true]),
  );
  assert.ok(await session.execute(bodyHas("safe")));
  await session.execute(
    `for (const el of document.querySelectorAll(".article-reader math, .article-reader math *")) {
       el.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
       el.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
     }
     return null;`,
  );
  await closeReader(session);

  // A feed item's formula, shown through the same view.
  await openSubscriptions(session);
  await click(session, "button", "添加来源");
  const field = await session.waitFor(
    `return document.querySelector('[role="dialog"] input[aria-label="订阅地址"]')`,
  );
  await session.elementSendKeys(field, `${site.base}/notes/feed.xml`);
  await click(session, '[role="dialog"] button', "添加");
  await click(session, "[data-feed-item] button", "Triangular numbers");
  drawn = await session.waitFor(
    `const d = (() => { ${drawnFormulas} })(); return d?.katex.length > 0 && d`,
  );
  assert.deepEqual(drawn.katex, [["inline", "\\frac{n(n+1)}{2}"]]);
  assert.deepEqual(drawn.mathml, [["n+1", true]]);

  // Nothing hostile ran: none of its requests reached the site.
  assert.deepEqual(
    site.requests.filter((r) => r.startsWith("/ran-")),
    [],
  );
}

// The paragraphs drawn now: their numbers, first and last, and how many elements.
const drawnParagraphs = `const ps = [...document.querySelectorAll(".article-reader [data-para-index]")];
  return ps.length === 0 ? null : { first: Number(ps[0].dataset.paraIndex),
    last: Number(ps.at(-1).dataset.paraIndex), elements: ps.length };`;

// A text file of 20 MB made of real text (a licence as Debian ships it, hard-wrapped, so
// each line is a paragraph), a Chinese part, and a list of short lines that make one
// paragraph of megabytes: it opens at once, draws only what is in view, and keeps its
// place, selection and saved highlights.
async function longText(session, dirs) {
  const licence = readFileSync("/usr/share/common-licenses/GPL-3", "utf8");
  const chinese = "潮水退去的时候，石头上留下了很多小螃蟹，孩子们蹲在水边看它们慢慢爬回海里。\n";
  const list = Array.from({ length: 150_000 }, (_, i) => `条目 ${i}`).join("\n");
  const parts = [];
  let size = 0;
  for (let i = 0; size < 20_000_000; i++) {
    const part = i === 300 ? `${list}\n` : i % 7 === 3 ? chinese.repeat(40) : licence;
    parts.push(part);
    size += Buffer.byteLength(part);
  }
  parts.push("THE END OF THE LONG TEXT, written here so the last paragraph can be found.\n");
  const file = path.join(dirs.home, "长文本.txt");
  writeFileSync(file, parts.join(""));
  const imported = await callInPage(session, "importSources", [{ type: "path", path: file }]);
  const book = imported.value[0].book;
  assert.equal(book?.title, "长文本", JSON.stringify(imported));

  await openReader(session, "长文本");
  await session.waitFor(bodyHas("GNU GENERAL PUBLIC LICENSE"), { timeoutMs: 60000 });
  // The page answers and draws frames while the text is open.
  assert.equal(
    await session.executeAsync(
      `const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
    ),
    true,
  );
  let drawn = await session.execute(drawnParagraphs);
  assert.equal(drawn.first, 0);
  assert.ok(drawn.elements < 400, `${drawn.elements} paragraphs drawn at the start`);

  // Half-way down: the paragraphs there are drawn, and that place is saved.
  await session.execute(
    `const a = document.querySelector(".article-reader"); a.scrollTop = a.scrollHeight / 2; return null;`,
  );
  drawn = await session.waitFor(
    `const d = (() => { ${drawnParagraphs} })(); return d && d.first > 1000 && d;`,
  );
  assert.ok(drawn.elements < 400, `${drawn.elements} paragraphs drawn half-way`);
  const saved = await waitFor(async () => {
    const [row] = await sql(
      session,
      "SELECT cfi_position, progress_percent FROM reading_progress WHERE book_id = ?",
      [book.id],
    );
    const para = Number(row?.cfi_position?.slice(5));
    return para >= drawn.first && para <= drawn.last && row;
  }, "the half-way position saved");
  assert.ok(saved.progress_percent > 20 && saved.progress_percent < 80, JSON.stringify(saved));

  // A selection there opens the action bar; saving it keeps the paragraph as its place.
  // Some words in the middle of the view.
  const sample = await session.execute(
    `const a = document.querySelector(".article-reader").getBoundingClientRect();
     const at = document.caretRangeFromPoint(a.left + a.width / 2, a.top + a.height / 2);
     const text = at.startContainer.data ?? "";
     const start = Math.max(0, text.lastIndexOf(" ", at.startOffset) + 1);
     return text.slice(start, start + 20);`,
  );
  await selectText(session, sample);
  await click(session, '[role="toolbar"] button', "收藏");
  const [highlight] = await waitFor(async () => {
    const rows = await sql(
      session,
      "SELECT source_text, cfi_position FROM translations WHERE book_id = ?",
      [book.id],
    );
    return rows.length > 0 && rows;
  }, "the highlight saved");
  assert.equal(highlight.source_text, sample.trim());
  assert.match(highlight.cfi_position, /^para:\d+$/);

  // Reopened, the paragraph saved last is at the top again.
  await closeReader(session);
  const [last] = await sql(session, "SELECT cfi_position FROM reading_progress WHERE book_id = ?", [
    book.id,
  ]);
  await openReader(session, "长文本");
  await session.waitFor(
    `const p = document.querySelector('.article-reader [data-para-index="${last.cfi_position.slice(5)}"]');
     const a = document.querySelector(".article-reader");
     return !!p && Math.abs(p.getBoundingClientRect().top - a.getBoundingClientRect().top) < 4;`,
    { timeoutMs: 60000 },
  );

  // The end of the text is there, after the paragraph of megabytes.
  await session.execute(
    `const a = document.querySelector(".article-reader"); a.scrollTop = a.scrollHeight; return null;`,
  );
  await session.waitFor(bodyHas("THE END OF THE LONG TEXT"));
  await closeReader(session);
}
