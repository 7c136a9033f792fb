import { test } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/app.mjs";
import { bodyHas, click, find, openShelf, sql } from "../lib/ui.mjs";

async function seed(session, books) {
  for (const b of books) {
    await sql(
      session,
      "INSERT INTO books (id, file_path, title, author, format, created_at) VALUES (?, ?, ?, ?, ?, ?)",
      [b.id, `/books/${b.id}.${b.format}`, b.title, b.author ?? "", b.format, b.createdAt],
    );
  }
}

const shelfOrder = `return [...document.querySelectorAll('button[aria-label^="阅读："]')].map((b) => b.getAttribute("aria-label").slice(3))`;
const pressKey = (key) =>
  `window.dispatchEvent(new KeyboardEvent("keydown", { key: ${JSON.stringify(key)}, bubbles: true, cancelable: true })); return null;`;

// The card's menu button shows while the card holds the focus.
async function openCardMenu(session, title) {
  await session.execute(
    `document.querySelector(${JSON.stringify(`button[aria-label="阅读：${title}"]`)}).focus(); return null;`,
  );
  await click(session, "button", `更多操作：${title}`);
}

test("the shelf shows the seeded books, sorts them and removes one through the dialog", async (t) => {
  await withApp(t, async ({ session }) => {
    await seed(session, [
      { id: "old", title: "旧书", format: "epub", createdAt: 1000 },
      { id: "new", title: "新书", format: "pdf", createdAt: 3000 },
      { id: "mid", title: "中间", format: "transcript", createdAt: 2000 },
    ]);
    await sql(
      session,
      "INSERT INTO translations (id, book_id, source_text, target_text, highlight_type, provider, created_at) VALUES ('t1', 'mid', 'a', 'b', 'word', 'deepseek', 1)",
    );
    await openShelf(session);
    await session.waitFor(
      `return document.querySelectorAll('button[aria-label^="阅读："]').length === 3`,
    );
    assert.deepEqual(await session.execute(shelfOrder), ["新书", "中间", "旧书"]);
    assert.equal(
      await session.execute(`return document.querySelectorAll('[aria-label="未读"]').length`),
      3,
    );
    assert.equal(
      await session.execute(`return document.querySelectorAll('[aria-label="音视频"]').length`),
      1,
    );
    const verdict = await session.executeAsync(
      `const done = arguments[0]; window.__verify.run("bookshelf-loads").then(done);`,
    );
    assert.equal(verdict.verdict, "PASS", JSON.stringify(verdict));

    await click(session, "button", "最新添加");
    await click(session, '[role="menuitem"]', "最早添加");
    await session.waitFor(
      `return document.querySelector('button[aria-label^="阅读："]')?.getAttribute("aria-label") === "阅读：旧书"`,
    );
    assert.deepEqual(await session.execute(shelfOrder), ["旧书", "中间", "新书"]);

    // A transcript that is not ready is not opened.
    await click(session, "button", "阅读：中间");
    await session.waitFor(bodyHas("转写完成后即可阅读"));
    assert.ok(
      await session.execute(`return !!document.querySelector('section[aria-label="书架"]')`),
    );

    await openCardMenu(session, "中间");
    await click(session, '[role="menuitem"]', "移除");
    await session.waitFor(bodyHas("移除《中间》？"));
    assert.ok(await session.execute(bodyHas("该书的摘录与划线将一并删除，此操作不可恢复。")));
    await click(session, '[role="alertdialog"] button', "删除");
    await session.waitFor(bodyHas("已移除《中间》"));
    assert.deepEqual(await session.execute(shelfOrder), ["旧书", "新书"]);
    assert.deepEqual(await sql(session, "SELECT id FROM books ORDER BY id"), [
      { id: "new" },
      { id: "old" },
    ]);
    assert.deepEqual(await sql(session, "SELECT count(*) AS n FROM translations"), [{ n: 0 }]);
  });
});

test("the shelf keeps five columns where its cards fit and fewer where they would overlap", async (t) => {
  await withApp(t, async ({ session }) => {
    await seed(
      session,
      [1, 2, 3, 4, 5, 6].map((n) => ({
        id: `b${n}`,
        title: `书${n}`,
        format: "epub",
        createdAt: n,
      })),
    );
    await openShelf(session);
    await session.waitFor(
      `return document.querySelectorAll('[data-testid="book-card"]').length === 6`,
    );
    // The first row's cards: how many, and whether any reaches into its neighbour.
    const firstRow = `
      const rects = [...document.querySelectorAll('[data-testid="book-card"]')].map((c) => c.getBoundingClientRect());
      const row = rects.filter((r) => Math.abs(r.top - rects[0].top) < 1).sort((a, b) => a.left - b.left);
      return { columns: row.length, overlap: row.some((r, i) => i > 0 && row[i - 1].right > r.left) };`;
    // With the sidebar open (256 px), the window widths where 5, 4 and 3 cards fit.
    for (const [width, columns] of [
      [1400, 5],
      [1000, 4],
      [880, 3],
    ]) {
      await session.setWindowSize(width, 800);
      await session.waitFor(`return innerWidth === ${width}`);
      await session.waitFor(`
        const rects = [...document.querySelectorAll('[data-testid="book-card"]')].map((c) => c.getBoundingClientRect().top);
        return rects.filter((top) => Math.abs(top - rects[0]) < 1).length === ${columns};`);
      assert.deepEqual(await session.execute(firstRow), { columns, overlap: false }, String(width));
    }
  });
});

test("the book space opens the reader, and the reader closes back to it", async (t) => {
  await withApp(t, async ({ session }) => {
    await seed(session, [
      { id: "b1", title: "三体", author: "刘慈欣", format: "epub", createdAt: 1000 },
      { id: "tr", title: "播客", format: "transcript", createdAt: 500 },
    ]);
    await openShelf(session);
    await openCardMenu(session, "三体");
    await click(session, '[role="menuitem"]', "资料空间");
    await session.waitFor(`return !!document.querySelector('nav[aria-label="书籍空间目录"]')`);
    assert.ok(await session.execute(bodyHas("尚未设置知识库目录，仍可阅读原文。")));
    assert.ok(await session.execute(bodyHas("刘慈欣")));
    const [{ first_opened_at: opened }] = await sql(
      session,
      "SELECT first_opened_at FROM books WHERE id = 'b1'",
    );
    assert.equal(typeof opened, "number");

    await click(session, "button", "阅读原文");
    await session.waitFor(
      `return !!document.querySelector('[data-slot="reader-header"] button[aria-label="目录"]')`,
    );
    // Its file is not there: the reader says so instead of showing an empty page.
    await session.waitFor(bodyHas("加载失败："));
    await click(session, '[data-slot="reader-header"] button', "目录");
    await session.waitFor(bodyHas("暂无目录"));
    // Escape closes the table of contents first, then the reader.
    await session.execute(pressKey("Escape"));
    await session.waitFor(`return !document.body.innerText.includes("暂无目录")`);
    assert.ok(
      await session.execute(`return !!document.querySelector('[data-slot="reader-header"]')`),
    );
    await session.execute(pressKey("Escape"));
    await session.waitFor(
      `return !document.querySelector('[data-slot="reader-header"]') && !!document.querySelector('nav[aria-label="书籍空间目录"]')`,
    );
    // The first opening of an EPUB leaves its progress alone (the EPUB view saves its own).
    assert.deepEqual(await sql(session, "SELECT count(*) AS n FROM reading_progress"), [{ n: 0 }]);
    assert.equal(
      (await sql(session, "SELECT first_opened_at FROM books WHERE id = 'b1'"))[0].first_opened_at,
      opened,
    );

    // A transcript without its transcript has no reading button in its space.
    await click(session, 'nav[aria-label="资料库导航"] button', "资料库");
    await session.waitFor(`return !!document.querySelector('section[aria-label="书架"]')`);
    await openCardMenu(session, "播客");
    await click(session, '[role="menuitem"]', "资料空间");
    await session.waitFor(bodyHas("转写完成后即可阅读原文。"));
    assert.equal(await session.execute(find("button", "阅读原文")), null);
  });
});
