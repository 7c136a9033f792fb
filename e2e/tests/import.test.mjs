import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { startFakeWebServer } from "../lib/fake-web-server.mjs";
import { makePdf } from "../lib/pdf-fixture.mjs";

async function waitFor(check, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

test("files picked in the dialog and a web link become books on the shelf with their titles", async (t) => {
  const web = await startFakeWebServer({ port: 3001, host: "localhost" });
  try {
    await withApp(t, async ({ session, dirs }) => {
      const notes = path.join(dirs.home, "河边笔记.txt");
      writeFileSync(notes, "潮水退去的时候，石头上留下了很多小螃蟹。");
      const pdf = path.join(dirs.home, "report.pdf");
      writeFileSync(pdf, makePdf({ title: "Two Pages", pages: ["p1", "p2"] }));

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
    });
  } finally {
    await web.close();
  }
});
