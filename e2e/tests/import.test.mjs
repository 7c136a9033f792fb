import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, waitFor, withApp } from "../lib/app.mjs";
import { startFakeWebServer } from "../lib/fake-web-server.mjs";
import { makeBook, makeZip, xhtml } from "../lib/epub-fixture.mjs";
import { makePdf } from "../lib/pdf-fixture.mjs";
import { bodyHas, click, find, openShelf, sql } from "../lib/ui.mjs";
import { Keys } from "../lib/webdriver.mjs";

const PARAGRAPHS = path.resolve(import.meta.dirname, "../../tests/fixtures/encodings");

// The app with the fake article site on the one plain-http origin it may fetch, and two
// books to pick in the home folder: a text file and a PDF titled "Two Pages".
async function withSiteAndFiles(t, body) {
  const web = await startFakeWebServer({ port: 3001, host: "localhost" });
  try {
    await withApp(t, async (app) => {
      const notes = path.join(app.dirs.home, "河边笔记.txt");
      writeFileSync(notes, "潮水退去的时候，石头上留下了很多小螃蟹。");
      const pdf = path.join(app.dirs.home, "report.pdf");
      writeFileSync(pdf, makePdf({ title: "Two Pages", pages: ["p1", "p2"] }));
      await body({ ...app, web, notes, pdf });
    });
  } finally {
    await web.close();
  }
}

test("files picked in the dialog and a web link become books on the shelf with their titles", async (t) => {
  await withSiteAndFiles(t, async ({ session, dirs, web, notes, pdf }) => {
    await callInPage(session, "dialogRespond", [notes, pdf]);
    const picked = await callInPage(session, "importPickedFiles");
    assert.equal(picked.ok, true, picked.error);
    assert.deepEqual(
      picked.value.map((o) => [o.filePath, o.book?.title]),
      [
        [notes, "河边笔记"],
        [pdf, "Two Pages"],
      ],
    );
    const [dialog] = (await callInPage(session, "dialogsShown")).value;
    assert.equal(dialog.multiple, true);
    assert.deepEqual(
      dialog.filters.map((f) => f.name),
      ["支持的内容", "电子书", "视频/音频"],
    );

    const linked = await callInPage(session, "importSources", [
      { type: "path", path: "http://localhost:3001/article" },
    ]);
    assert.equal(linked.value[0].book?.title, "Tide Pools at Dawn", JSON.stringify(linked.value));
    assert.ok(web.requests.some((r) => r.path === "/article"));

    // The PDF's text comes from pdf.js's worker in the background.
    const shelf = await waitFor(async () => {
      const books = (await callInPage(session, "shelfBooks")).value;
      return books.find((b) => b.format === "pdf")?.totalChars === 4 && books;
    }, "the PDF's character count");
    assert.deepEqual(
      shelf.map((b) => b.title),
      ["Tide Pools at Dawn", "Two Pages", "河边笔记"],
    );

    // The same link again is refused; what the shelf reads from the database is unchanged.
    const again = await callInPage(session, "importSources", [
      { type: "path", path: "http://localhost:3001/article" },
    ]);
    assert.equal(again.value[0].error, "DUPLICATE");
    await callInPage(session, "reloadBooks");
    const reloaded = (await callInPage(session, "shelfBooks")).value;
    assert.deepEqual(
      reloaded.map((b) => [b.title, b.totalChars]),
      [
        ["Tide Pools at Dawn", 0],
        ["Two Pages", 4],
        ["河边笔记", 20],
      ],
    );

    // Text files in the encodings readers have, made with iconv from translators' own
    // paragraphs, are stored as their text.
    const encoded = [
      ["zh-hant", "BIG5"],
      ["ja", "SHIFT_JIS"],
      ["ko", "EUC-KR"],
      ["fr", "CP1252"],
      ["ru", "KOI8-R"],
      ["th", "TIS-620"],
      ["zh-hans", "UTF-16LE"],
    ].map(([name, encoding]) => {
      const text = readFileSync(path.join(PARAGRAPHS, `${name}.txt`), "utf8");
      const file = path.join(dirs.home, `${name}-${encoding}.txt`);
      writeFileSync(file, execFileSync("iconv", ["-f", "UTF-8", "-t", encoding], { input: text }));
      return { file, text };
    });
    const imported = await callInPage(
      session,
      "importSources",
      encoded.map(({ file }) => ({ type: "path", path: file })),
    );
    assert.equal(imported.ok, true, imported.error);
    for (const [i, { file, text }] of encoded.entries()) {
      const id = imported.value[i].book?.id;
      assert.ok(id, `${file}: ${imported.value[i].error}`);
      const [stored] = await sql(session, "SELECT raw_text FROM content_raw WHERE book_id = ?", [
        id,
      ]);
      assert.equal(stored.raw_text, text, file);
    }
  });
});

const onShelf = (title) =>
  `return !!document.querySelector(${JSON.stringify(`section[aria-label="书架"] button[aria-label="阅读：${title}"]`)})`;
const dialogOpen = `return !!document.querySelector('[data-slot="dialog-content"]')`;
const dialogClosed = `return !document.querySelector('[data-slot="dialog-content"]')`;

// An EPUB whose package names a contents document and a chapter that the archive lacks.
function damagedEpub() {
  return makeZip([
    ["mimetype", "application/epub+zip", { store: true }],
    [
      "META-INF/container.xml",
      `<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>`,
    ],
    [
      "OEBPS/content.opf",
      `<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="uid">damaged</dc:identifier><dc:title>Damaged</dc:title><dc:language>en</dc:language></metadata><manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/><item id="ch1" href="ch1.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="ch1"/></spine></package>`,
    ],
  ]);
}

// An EPUB whose second chapter the archive lacks; the rest of it reads.
function partlyDamagedEpub() {
  return makeBook({
    title: "Partly There",
    sections: [1, 2, 3].map((n) => ({
      href: `ch${n}.xhtml`,
      text: n === 2 ? null : xhtml(`Chapter ${n}`, `<p>Chapter ${n} text.</p>`),
    })),
    toc: [{ label: "Chapter 1", href: "ch1.xhtml" }],
  });
}

async function openImportDialog(session) {
  await click(session, 'section[aria-label="书架"] header button', "导入");
  await session.waitFor(bodyHas("添加内容"));
}

// The dialog opened on its link tab; answers the address field.
async function openLinkTab(session) {
  await openImportDialog(session);
  await click(session, '[role="tab"]', "粘贴链接");
  return session.waitFor(`return document.querySelector('input[aria-label="网页地址"]')`);
}

test("the shelf's import dialog adds picked files and a pasted link, and says why it refused the others", async (t) => {
  await withSiteAndFiles(t, async ({ session, dirs, web, notes, pdf }) => {
    const slides = path.join(dirs.home, "slides.DOCX");
    writeFileSync(slides, "not a book");

    await openShelf(session);
    await openImportDialog(session);
    await callInPage(session, "dialogRespond", [notes, slides, pdf]);
    // The file tab's one button, the dashed area "点击选择文件".
    await session.elementClick(await session.findElement('[role="tabpanel"] button'));
    // The refusal is shown at once, before the import runs; under load the import can take
    // longer than the refusal's toast stays, so each is waited for in the order shown.
    await session.waitFor(
      bodyHas("暂不支持该格式（.docx），目前支持 epub/pdf/txt 与 mp4/mov/m4a/mp3/wav"),
    );
    await session.waitFor(bodyHas("已导入 2 个文件"));
    await session.waitFor(dialogClosed);
    await session.waitFor(onShelf("河边笔记"));
    await session.waitFor(onShelf("Two Pages"));

    // A batch with a damaged EPUB first: it fails at once with its reason, listed beside the
    // count (not at the batch's time limit per file, minutes away), and the files after it
    // are imported all the same: a book that lacks one chapter among them.
    const damaged = path.join(dirs.home, "damaged.epub");
    writeFileSync(damaged, damagedEpub());
    const partial = path.join(dirs.home, "partial.epub");
    writeFileSync(partial, partlyDamagedEpub());
    const later = path.join(dirs.home, "later.txt");
    writeFileSync(later, "损坏的书之后的文件。");
    await openImportDialog(session);
    await callInPage(session, "dialogRespond", [damaged, partial, later]);
    await session.elementClick(await session.findElement('[role="tabpanel"] button'));
    await session.waitFor(bodyHas("1 个文件解析失败"));
    const listed = await session.waitFor(
      `const items = [...document.querySelectorAll('[aria-label="解析失败的文件"] li')];
       return items.length > 0 && items.map((li) => li.textContent)`,
    );
    assert.deepEqual(listed, [
      "damaged.epub：此书没有可读的正文：书中列出的章节文件都缺失或已损坏",
    ]);
    await session.waitFor(bodyHas("已导入 2 个文件"));
    await session.waitFor(onShelf("Partly There"));
    await session.waitFor(onShelf("later"));
    await session.waitFor(dialogClosed);

    // The link tab: a missing page is explained and keeps the dialog open; an article is added.
    const field = await openLinkTab(session);
    const missing = "http://localhost:3001/missing";
    await session.elementSendKeys(field, missing + Keys.enter);
    await session.waitFor(bodyHas("网页访问失败（HTTP 404），请检查地址是否正确"));
    assert.ok(await session.execute(dialogOpen));
    // The toast is drawn above the open dialog: it is what lies under its own centre.
    await session.waitFor(
      `const toast = [...document.querySelectorAll("[data-sonner-toast]")].find((t) =>
         t.textContent.includes("网页访问失败（HTTP 404）"));
       const r = toast.getBoundingClientRect();
       const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       return r.bottom <= innerHeight && !!hit && toast.contains(hit);`,
    );
    // Backspace over the address typed before, then the new one.
    await session.elementSendKeys(
      field,
      Keys.backspace.repeat(missing.length) + "http://localhost:3001/article",
    );
    await click(session, '[role="tabpanel"] button', "导入文章");
    await session.waitFor(bodyHas("文章已导入"));
    await session.waitFor(onShelf("Tide Pools at Dawn"));
    await session.waitFor(dialogClosed);

    // The chat import is a separate bundle: it finds the article already on the shelf and
    // adds another page within its budget.
    const chat = await callInPage(session, "importToBookshelf", [
      { kind: "url", value: "http://localhost:3001/article" },
      { kind: "url", value: "http://localhost:3001/og-title-only" },
    ]);
    assert.equal(chat.ok, true, chat.error);
    assert.deepEqual(
      chat.value.map((r) => [r.status, r.title, r.importedAgo]),
      [
        ["duplicate", "Tide Pools at Dawn", "今天导入"],
        ["imported", "Only A Title", undefined],
      ],
    );
    await session.waitFor(onShelf("Only A Title"));
    assert.equal(await session.execute(find("button", "阅读：slides")), null);

    // Random bytes served as a page are refused with a message; a server that takes the
    // request and never answers ends the import at the page's time limit.
    const link = await openLinkTab(session);
    const random = "http://localhost:3001/random";
    await session.elementSendKeys(link, random + Keys.enter);
    await session.waitFor(
      bodyHas("该链接打开的不是网页，而是图片、压缩包等文件，无法作为文章导入"),
    );
    // The page's own time limit is what ends this import, before the batch's limit per file.
    const hang = "http://localhost:3001/hang";
    await session.elementSendKeys(link, Keys.backspace.repeat(random.length) + hang + Keys.enter);
    await waitFor(() => web.requests.some((r) => r.path === "/hang"), "the request to hang");
    await session.waitFor(bodyHas("无法解析该网页，请确认地址是否正确"), { timeoutMs: 60_000 });
    assert.deepEqual(
      await sql(session, "SELECT COUNT(*) AS n FROM books WHERE file_path IN (?, ?)", [
        random,
        hang,
      ]),
      [{ n: 0 }],
    );
  });
});
