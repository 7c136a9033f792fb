import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { sql } from "../lib/ui.mjs";
import {
  FEED_FIXTURES,
  FAKE_FEED_URL as WEB,
  paragraphFeed,
  startFakeFeedServer,
} from "../lib/fake-feed-server.mjs";

const PARAGRAPHS = path.resolve(import.meta.dirname, "../../tests/fixtures/encodings");

async function run(session, fn, ...args) {
  const r = await callInPage(session, fn, ...args);
  assert.equal(r.ok, true, r.error);
  return r.value;
}

test("feeds are subscribed, parsed in the web view, refreshed, saved and exported", async (t) => {
  const server = await startFakeFeedServer();
  try {
    await withApp(t, async ({ session, dirs }) => {
      // The web view's own engine reads the dates and identities as the tests' engine does.
      const quirks = await run(session, "parseFeed", FEED_FIXTURES.quirks, `${WEB}/rss.xml`);
      assert.equal(quirks.title, "Quirks & Co");
      assert.deepEqual(
        quirks.items.map((i) => i.publishedAt),
        [
          Date.UTC(2024, 4, 1, 10),
          Date.UTC(2024, 4, 1, 10),
          null,
          null,
          null,
          Date.UTC(2024, 4, 1, 2),
          new Date(2024, 4, 1, 10).getTime(),
          Date.UTC(2024, 4, 2, 13, 30),
          null,
          null,
        ],
      );
      assert.equal(quirks.items[1].guid, quirks.items[2].guid);
      assert.equal(quirks.items[8].summary, "a".repeat(299) + "…");
      assert.equal(quirks.items[7].contentHtml.includes("script"), false);

      const feed = await run(session, "addFeed", `${WEB}/site-atom/`);
      assert.equal(feed.title, "Atom & Site");
      assert.equal(feed.url, `${WEB}/atom.xml`);
      assert.ok(server.requests.every((r) => r.userAgent === "Vantle/1.0"));
      const state = await run(session, "feedState");
      assert.equal(state.unseenTodayCount, 3);

      // A 50 MB feed, fetched by the shell's scheduler, stops at the size limit.
      await sql(
        session,
        "INSERT INTO feeds (id, title, url, created_at) VALUES ('huge', 'Huge', ?, 1)",
        [`${WEB}/huge.xml`],
      );
      await run(session, "refreshFeeds");
      assert.deepEqual(
        await sql(session, "SELECT last_error, fail_count FROM feeds WHERE id = 'huge'"),
        [{ last_error: "Feed too large: more than 10 MB", fail_count: 1 }],
      );

      // An entry with content becomes a library article of its feed.
      const first = (await run(session, "feedState")).items.find((i) => i.title === "First");
      const bookId = await run(session, "saveFeedItem", first.id);
      assert.deepEqual(
        await sql(session, "SELECT title, feed_id, source_url FROM books WHERE id = ?", [bookId]),
        [{ title: "First", feed_id: feed.id, source_url: `${WEB}/a/1` }],
      );

      // The subscription list goes out through the save dialog and comes back through the open one.
      const file = path.join(dirs.home, "feeds.opml");
      await run(session, "dialogRespond", file);
      assert.equal(await run(session, "exportSubscriptions"), true);
      const opml = readFileSync(file, "utf8");
      assert.match(
        opml,
        /<outline text="Atom &amp; Site" type="rss" xmlUrl="http:\/\/localhost:3001\/atom.xml" htmlUrl="http:\/\/localhost:3001\/site-atom\/"\/>/,
      );
      writeFileSync(
        file,
        opml.replace("</body>", `<outline text="JSON" xmlUrl="${WEB}/feed.json"/></body>`),
      );
      await run(session, "dialogRespond", file);
      assert.deepEqual(await run(session, "importSubscriptions"), { status: "imported", added: 1 });
      const titles = (await run(session, "feedState")).items.map((i) => i.title);
      assert.ok(titles.includes("J one"), JSON.stringify(titles));

      // A list from elsewhere subscribes web and routing-service addresses only.
      const hostile = [
        "file:///etc/passwd",
        "javascript:alert(1)",
        "data:application/rss+xml,%3Crss%2F%3E",
        "vantle://localhost/index.html",
      ];
      writeFileSync(
        file,
        `<?xml version="1.0"?><opml version="2.0"><body>${hostile
          .map((u) => `<outline text="x" xmlUrl="${u}"/>`)
          .join(
            "",
          )}<outline text="RDF" xmlUrl="${WEB}/rdf.xml" htmlUrl="javascript:alert(2)"/></body></opml>`,
      );
      await run(session, "dialogRespond", file);
      assert.deepEqual(await run(session, "importSubscriptions"), { status: "imported", added: 1 });
      assert.deepEqual(await sql(session, "SELECT url, site_url FROM feeds WHERE title = 'RDF'"), [
        { url: `${WEB}/rdf.xml`, site_url: null },
      ]);
      assert.deepEqual(
        await sql(
          session,
          "SELECT url FROM feeds WHERE url NOT LIKE 'http://%' AND url NOT LIKE 'https://%'",
        ),
        [],
      );

      // Lists from other readers in their encodings: a byte-order mark, a declaration, or
      // neither; a file that is no list is refused with the parser's message.
      const opmlOf = (declaration, outlines) =>
        `<?xml version="1.0"${declaration}?>\n<opml version="2.0"><head><title>t</title></head><body>\n${outlines
          .map(([text, url]) => `<outline text="${text}" xmlUrl="${url}"/>`)
          .join("\n")}\n</body></opml>\n`;
      const sentences = readFileSync(path.join(PARAGRAPHS, "zh-hans.txt"), "utf8")
        .split("。")
        .map((t) => t.trim())
        .filter(Boolean)
        .slice(0, 6);
      const lists = [
        ["UTF-16", ' encoding="UTF-16"', [["潮汐 UTF-16", `${WEB}/status/o1`]]],
        ["ISO-8859-1", ' encoding="ISO-8859-1"', [["Café latin", `${WEB}/status/o2`]]],
        ["SHIFT_JIS", ' encoding="Shift_JIS"', [["潮の満ち引き", `${WEB}/status/o3`]]],
        ["GBK", "", sentences.map((t, i) => [t, `${WEB}/status/g${i}`])],
      ];
      for (const [encoding, declaration, outlines] of lists) {
        writeFileSync(
          file,
          execFileSync("iconv", ["-f", "UTF-8", "-t", encoding], {
            input: opmlOf(declaration, outlines),
          }),
        );
        await run(session, "dialogRespond", file);
        assert.deepEqual(await run(session, "importSubscriptions"), {
          status: "imported",
          added: outlines.length,
        });
        for (const [text, url] of outlines)
          assert.deepEqual(await sql(session, "SELECT title FROM feeds WHERE url = ?", [url]), [
            { title: text },
          ]);
      }
      writeFileSync(file, randomBytes(2048));
      await run(session, "dialogRespond", file);
      assert.deepEqual(await callInPage(session, "importSubscriptions"), {
        ok: false,
        error: "Invalid OPML format",
      });

      // Feeds that name their encoding nowhere, fetched by the app's scheduler.
      for (const [name, encoding] of [
        ["zh-hant", "BIG5"],
        ["th", "TIS-620"],
      ])
        await sql(session, "INSERT INTO feeds (id, title, url, created_at) VALUES (?, ?, ?, 1)", [
          name,
          name,
          `${WEB}/encoded/${name}/${encoding}.xml`,
        ]);
      await run(session, "refreshFeeds");
      for (const name of ["zh-hant", "th"])
        assert.deepEqual(
          await sql(session, "SELECT title FROM feed_items WHERE feed_id = ? ORDER BY rowid", [
            name,
          ]),
          paragraphFeed(name).entries.map((e) => ({ title: e.title })),
        );
    });
  } finally {
    await server.close();
  }
});
