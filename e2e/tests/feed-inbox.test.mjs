import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { callInPage, waitFor, withApp } from "../lib/app.mjs";
import { DEFAULT_TRANSLATION, FAKE_AI_URL, startKeyedAiServer } from "../lib/fake-ai-server.mjs";
import { FAKE_FEED_URL as WEB, INBOX, startFakeFeedServer } from "../lib/fake-feed-server.mjs";
import { bodyHas, click, find, selectText, sql } from "../lib/ui.mjs";

// The feeds' port is taken by the fake LLM, which hands every other path on to the feeds.
const FEEDS_PORT = 3011;

const headerTitle = (title) =>
  `return [...document.querySelectorAll(".article-reader h2, main h2")].some((h) => h.textContent === ${JSON.stringify(title)})`;

async function openSubscriptions(session) {
  await session.waitFor(`return document.getElementById("app-page-panel")?.childElementCount > 0`);
  if (!(await session.execute(find('[aria-controls="app-page-panel"]', "订阅"))))
    await click(session, "button", "资料库");
  await click(session, '[aria-controls="app-page-panel"]', "订阅");
  await session.waitFor(`return !!document.querySelector('nav[aria-label="订阅源"]')`);
}

async function itemStatus(session, guid) {
  const [row] = await sql(session, "SELECT status, saved_book_id FROM feed_items WHERE guid = ?", [
    guid,
  ]);
  return row;
}

async function unseenToday(session) {
  const r = await callInPage(session, "feedState");
  assert.equal(r.ok, true, r.error);
  return r.value.unseenTodayCount;
}

test("the inbox subscribes a site, reads and moves through entries, translates and saves, and manages the feed", async (t) => {
  const feeds = await startFakeFeedServer({ port: FEEDS_PORT });
  t.after(() => feeds.close());
  const ai = await startKeyedAiServer(t, { passTo: `http://127.0.0.1:${FEEDS_PORT}` });

  await withApp(t, async ({ session, dirs }) => {
    await callInPage(session, "setServiceBaseUrls", { llm: FAKE_AI_URL, embedding: FAKE_AI_URL });
    await openSubscriptions(session);
    await session.waitFor(bodyHas("还没有订阅源。"));

    // A site's own address: its feed is found from the page.
    await click(session, "button", "添加来源");
    const field = await session.waitFor(
      `return document.querySelector('[role="dialog"] input[aria-label="订阅地址"]')`,
    );
    await session.elementSendKeys(field, `${WEB}/site-inbox/`);
    await click(session, '[role="dialog"] button', "添加");
    await session.waitFor(bodyHas(`已订阅《${INBOX.title}》`), { timeoutMs: 30000 });
    const [feed] = await sql(session, "SELECT id, url FROM feeds");
    assert.equal(feed.url, `${WEB}/inbox.xml`);

    // Today's two entries above the week-old one, each unseen, and the feed marked.
    await session.waitFor(`return document.querySelectorAll("[data-feed-item]").length === 3`);
    assert.deepEqual(
      await session.execute(
        `return [...document.querySelectorAll("main section:has([data-feed-item])")].map((s) => [s.getAttribute("aria-label"), [...s.querySelectorAll("[data-feed-item] button")].map((b) => b.textContent)])`,
      ),
      [
        ["今天", ["Tide Tables", "Harbour Lights"]],
        ["更早", ["Old Pier"]],
      ],
    );
    assert.ok(await session.execute(find('[role="img"]', `${INBOX.title}有未看内容`)));
    assert.equal(await unseenToday(session), 3);

    // Opening an entry shows its text and marks it seen.
    await click(session, "[data-feed-item] button", "Tide Tables");
    await session.waitFor(bodyHas(INBOX.sentence));
    await waitFor(async () => (await itemStatus(session, "in-tide")).status === "seen", "seen");
    assert.equal(await unseenToday(session), 2);

    // The keys move through the list; an entry without text fetches its page meanwhile.
    await session.pressKeys("j");
    await session.waitFor(headerTitle("Harbour Lights"));
    await session.waitFor(bodyHas("The harbour lights come on one by one"), { timeoutMs: 30000 });
    await session.pressKeys("j");
    await session.waitFor(headerTitle("Old Pier"));
    // j on the last entry stays: the k after it, handled after it, leads to the entry before.
    await session.pressKeys("j");
    assert.equal(
      await session.execute(
        `return [...document.querySelectorAll("main button")].find((b) => b.textContent === "下一篇").disabled`,
      ),
      true,
    );
    await session.pressKeys("k");
    await session.waitFor(headerTitle("Harbour Lights"));
    await session.pressKeys("k");
    await session.waitFor(headerTitle("Tide Tables"));

    // A six-word selection is translated, then saved from its card: the entry becomes a book
    // with the highlight, and the book opens in its place.
    await selectText(session, INBOX.sentence);
    await session.waitFor(bodyHas("高亮后自动收进资料库"));
    await click(session, '[role="toolbar"] button', "翻译");
    await session.waitFor(
      `return document.querySelector('[role="dialog"][aria-label="翻译"]')?.textContent.includes(${JSON.stringify(DEFAULT_TRANSLATION.translation)})`,
    );
    assert.match(ai.requests.at(-1).json.messages[1].content, /Boats wait for the morning tide\./);
    await click(session, '[role="dialog"][aria-label="翻译"] button', "收藏");
    await session.waitFor(`return !!document.querySelector('[data-slot="reader-header"]')`, {
      timeoutMs: 30000,
    });
    const saved = await itemStatus(session, "in-tide");
    assert.equal(saved.status, "saved");
    assert.deepEqual(
      await sql(session, "SELECT title, feed_id, source_url FROM books WHERE id = ?", [
        saved.saved_book_id,
      ]),
      [{ title: "Tide Tables", feed_id: feed.id, source_url: `${WEB}/in/tide` }],
    );
    assert.deepEqual(
      await sql(
        session,
        "SELECT source_text, target_text, highlight_type, is_flashcard FROM translations WHERE book_id = ?",
        [saved.saved_book_id],
      ),
      [
        {
          source_text: INBOX.sentence,
          target_text: DEFAULT_TRANSLATION.translation,
          highlight_type: "sentence",
          is_flashcard: 0,
        },
      ],
    );
    const [progress] = await sql(
      session,
      "SELECT cfi_position, progress_percent FROM reading_progress WHERE book_id = ?",
      [saved.saved_book_id],
    );
    assert.equal(progress.progress_percent, 1);
    assert.match(progress.cfi_position, /^para:\d+$/);
    await session.waitFor(bodyHas("The harbour master posts the tables"));

    // Back in the inbox the entry is marked saved; the next one goes to the shelf by its button.
    await session.execute(
      `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })); return null;`,
    );
    await session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
    await session.waitFor(
      `return [...document.querySelectorAll("[data-feed-item]")].some((r) => r.textContent.includes("Tide Tables") && r.textContent.includes("已收录") && r.textContent.includes("在资料库中查看"))`,
    );
    await click(session, "[data-feed-item] button", "Harbour Lights");
    await click(session, "main button", "收进资料库");
    await session.waitFor(bodyHas("已收进资料库"), { timeoutMs: 30000 });
    await session.waitFor(`return !!(() => { ${find("main button", "在资料库中查看")} })()`);
    assert.equal((await itemStatus(session, "in-lights")).status, "saved");
    await click(session, '[aria-controls="app-page-panel"]', "书架");
    for (const title of ["Tide Tables", "Harbour Lights"])
      await session.waitFor(`return !!(() => { ${find("button", `阅读：${title}`)} })()`);

    // The manager exports the list through the save dialog.
    await click(session, '[aria-controls="app-page-panel"]', "订阅");
    await click(session, "nav button", "管理订阅源");
    await session.waitFor(bodyHas("我的导入 · 1"));
    const file = path.join(dirs.home, "feeds.opml");
    await callInPage(session, "dialogRespond", file);
    await click(session, "button", "OPML");
    await click(session, '[role="menuitem"]', "导出订阅清单");
    await session.waitFor(bodyHas("已导出订阅清单"));
    assert.match(
      readFileSync(file, "utf8"),
      /<outline text="Harbour Inbox" type="rss" xmlUrl="http:\/\/localhost:3001\/inbox.xml" htmlUrl="http:\/\/localhost:3001\/site-inbox\/"\/>/,
    );

    // Deleting asks first, then takes the entries and leaves the saved books.
    await click(session, "tr button", `更多操作：${INBOX.title}`);
    await click(session, '[role="menuitem"]', "移除关注");
    await session.waitFor(bodyHas(`删除《${INBOX.title}》？`));
    assert.ok(
      await session.execute(bodyHas("同时删除它的所有条目。已经收进资料库的那些不受影响。")),
    );
    await click(session, '[role="alertdialog"] button', "删除");
    await session.waitFor(bodyHas(`已删除《${INBOX.title}》`));
    assert.deepEqual(
      await sql(
        session,
        "SELECT (SELECT count(*) FROM feeds) AS feeds, (SELECT count(*) FROM feed_items) AS items, (SELECT count(*) FROM books) AS books",
      ),
      [{ feeds: 0, items: 0, books: 2 }],
    );

    // The exported list brings the feed back, and a second import finds nothing new.
    for (const toast of ["已导入 1 个订阅源", "这些订阅源都已经订过了"]) {
      await callInPage(session, "dialogRespond", file);
      await click(session, "main button", "添加来源");
      await click(session, '[role="dialog"] button', "选择 OPML 文件");
      await session.waitFor(bodyHas(toast), { timeoutMs: 30000 });
      await session.waitFor(`return !document.querySelector('[role="dialog"]')`);
    }
    assert.deepEqual(await sql(session, "SELECT title, url FROM feeds"), [
      { title: INBOX.title, url: `${WEB}/inbox.xml` },
    ]);
    await waitFor(
      async () => (await sql(session, "SELECT count(*) AS n FROM feed_items"))[0].n === 3,
      "the entries fetched again",
    );

    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});
