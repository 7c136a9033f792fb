// The assistant's tools and captured pages through the real app's loopback server: the
// library browsed at its three levels, a long Chinese text read page by page, an article
// imported from the fake site, and pages captured by the browser extension.
import { test } from "node:test";
import assert from "node:assert/strict";
import { callInPage, invokeInPage, waitFor, withApp } from "../lib/app.mjs";
import { startFakeWebServer } from "../lib/fake-web-server.mjs";
import { sql } from "../lib/ui.mjs";

async function loopback(session) {
  // What arrives before the page listens would find nobody to handle it.
  assert.deepEqual(await callInPage(session, "assistantListening"), { ok: true, value: true });
  const r = await invokeInPage(session, "get_extension_import_token");
  assert.equal(r.ok, true, r.error);
  const { token, port } = JSON.parse(r.value);
  const base = `http://127.0.0.1:${port}`;
  const post = (route, body, key = token) =>
    fetch(`${base}${route}`, {
      method: "POST",
      headers: { "X-Import-Token": key, "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  return {
    post,
    // The tool's result; a failed call rejects with its error.
    async call(tool, args) {
      const answer = await (await post("/mcp/call", { tool, args })).json();
      if (!answer.ok) throw new Error(answer.error);
      return answer.result;
    },
  };
}

// A Chinese text with a character outside the basic plane every few characters, so that
// page ends fall on surrogate pairs.
function longText() {
  const line = "潮水退去的时候，石头上留下了很多小螃蟹𩸽。";
  let text = "";
  while (text.length < 61_000) text += line;
  return text;
}

test("outside tools browse the library by topic and read a long text page by page", async (t) => {
  await withApp(t, async ({ session }) => {
    for (const [id, name, at] of [
      ["t-sea", "海洋", 2],
      ["t-old", "历史", 1],
    ])
      await sql(
        session,
        "INSERT INTO topics (id, name, source, created_at, updated_at) VALUES (?, ?, 'user', ?, ?)",
        [id, name, at, at],
      );
    const books = [
      ["long", "潮间带", "article", "t-sea", 3000, "https://news.example/tide"],
      ["reef", "珊瑚", "epub", "t-sea", 2000, null],
      ["loose", "未分", "pdf", null, 1000, null],
    ];
    for (const [id, title, format, topic, at, url] of books)
      await sql(
        session,
        "INSERT INTO books (id, file_path, title, author, format, topic_id, created_at, source_url) VALUES (?, ?, ?, '', ?, ?, ?, ?)",
        [id, `/books/${id}`, title, format, topic, at, url],
      );
    const text = longText();
    await sql(session, "INSERT INTO content_raw (book_id, raw_text) VALUES ('long', ?)", [text]);
    const { call } = await loopback(session);

    const overview = await call("browse_library");
    assert.deepEqual(
      { ...overview, note: undefined },
      {
        total_books: 3,
        topics: [
          { topic_id: "t-sea", name: "海洋", books: 2 },
          { topic_id: "t-old", name: "历史", books: 0 },
        ],
        uncategorized: { topic_id: "uncategorized", name: "未归类", books: 1 },
        note: undefined,
      },
    );

    const sea = await call("browse_library", { topic_id: "t-sea" });
    assert.equal(sea.topic_name, "海洋");
    assert.deepEqual(
      sea.books.map((b) => [b.book_id, b.type, b.imported_at, b.source_url]),
      [
        ["long", "article", "1970-01-01T00:00:03.000Z", "https://news.example/tide"],
        ["reef", "epub", "1970-01-01T00:00:02.000Z", undefined],
      ],
    );
    const loose = await call("browse_library", { topic_id: "uncategorized" });
    assert.deepEqual(
      loose.books.map((b) => b.book_id),
      ["loose"],
    );
    await assert.rejects(
      call("browse_library", { topic_id: "t-none" }),
      /没有 id 为「t-none」的主题/,
    );
    assert.equal((await call("browse_library", { book_id: "reef" })).status, "无可读原文");

    // Read to the end by passing next_offset back, as a caller does.
    const pages = [];
    let offset;
    for (;;) {
      const page = await call("browse_library", { book_id: "long", offset, max_chars: 7_001 });
      assert.equal(page.total_chars, text.length);
      assert.equal(page.offset, offset ?? 0);
      assert.equal(page.returned_chars, page.text.length);
      assert.ok(page.returned_chars <= 7_001);
      pages.push(page.text);
      if (!page.has_more) {
        assert.equal(page.next_offset, undefined);
        break;
      }
      assert.equal(
        page.note,
        `正文还没读完，接着读就把 offset 传成 ${page.next_offset} 再调一次。`,
      );
      offset = page.next_offset;
    }
    assert.ok(pages.length >= 9);
    assert.ok(
      pages.some((p) => p.length === 7_000),
      "a page ended before a surrogate pair",
    );
    assert.equal(pages.join(""), text);

    const first = await call("browse_library", { book_id: "long" });
    assert.equal(first.returned_chars, 20_000);
    const last = await call("browse_library", {
      book_id: "long",
      offset: 99_999,
      max_chars: 80_000,
    });
    assert.deepEqual([last.offset, last.text, last.has_more], [text.length, "", false]);
  });
});

test("an article is imported by address, and captured pages are stored once and updated in place", async (t) => {
  const web = await startFakeWebServer({ port: 3001, host: "localhost" });
  try {
    await withApp(t, async ({ session }) => {
      const { call, post } = await loopback(session);
      const bookRows = () =>
        sql(
          session,
          "SELECT b.id, b.title, b.format, b.source_url, c.raw_text FROM books b LEFT JOIN content_raw c ON c.book_id = b.id ORDER BY b.created_at",
        );

      const address = "http://localhost:3001/article";
      const imported = await call("import_article", { url: address });
      // On a slow machine the import may outlast the tool's foreground budget and finish
      // in the background; the book is the same either way.
      let bookId = imported.book_id;
      if (imported.status === "background")
        bookId = (
          await waitFor(
            async () => (await bookRows()).find((r) => r.source_url === address),
            "the article imported in the background",
          )
        ).id;
      else assert.equal(imported.status, "imported", JSON.stringify(imported));
      assert.equal(
        imported.title,
        imported.status === "background" ? "localhost" : "Tide Pools at Dawn",
      );
      assert.ok(web.requests.some((r) => r.path === "/article"));
      const read = await call("browse_library", { book_id: bookId });
      assert.match(read.text, /anemones, crabs and small fish/);
      assert.doesNotMatch(read.text, /tracking|<p/);
      const again = await call("import_article", { url: address });
      assert.deepEqual([again.status, again.book_id], ["exists", bookId]);
      await assert.rejects(call("import_article", { url: "ftp://x" }), /url 必须是完整的网页地址/);
      assert.equal((await bookRows()).length, 1);

      // A capture with the wrong token is refused and stores nothing.
      const capture = {
        url: "  https://news.example/estuary  ",
        title: "Estuary",
        html: "<article><p>Salt marsh at low water.</p><script>alert(1)</script></article>",
      };
      const refused = await post(
        "/import",
        { ...capture, url: "https://news.example/refused" },
        "0".repeat(64),
      );
      assert.equal(refused.status, 401);
      assert.equal(await refused.text(), '{"ok":false,"error":"BAD_TOKEN"}');

      assert.equal(await (await post("/import", capture)).text(), '{"ok":true}');
      const created = await waitFor(async () => {
        const rows = await bookRows();
        return rows.find((r) => r.source_url === "https://news.example/estuary" && r.raw_text);
      }, "the captured page's book");
      assert.equal(created.format, "article");
      assert.match(created.raw_text, /Salt marsh at low water/);
      assert.doesNotMatch(created.raw_text, /<script/);
      // The refused capture never reached the page: only the accepted one was stored.
      assert.deepEqual(
        (await bookRows()).map((r) => r.source_url),
        [address, "https://news.example/estuary"],
      );

      const recaptured = {
        url: "https://news.example/estuary",
        title: "Estuary, after the storm",
        html: "<p>The channel moved east.</p>",
      };
      assert.equal(await (await post("/import", recaptured)).text(), '{"ok":true}');
      const updated = await waitFor(async () => {
        const rows = await bookRows();
        const row = rows.find((r) => r.id === created.id);
        return (
          row?.title === "Estuary, after the storm" &&
          row.raw_text.includes("The channel moved east") &&
          rows
        );
      }, "the article updated in place");
      assert.equal(updated.length, 2);
      const row = updated.find((r) => r.id === created.id);
      assert.doesNotMatch(row.raw_text, /Salt marsh/);
    });
  } finally {
    await web.close();
  }
});
