// The inbox's listing on the real database: read newest first from its index, without a sort,
// and the same rows in the same order as the status index and a sort gave them.
import { beforeAll, describe, expect, it } from "vitest";
import { getDatabase } from "@/database";
import {
  buildListItemsQuery,
  listItems,
  toFeedItem,
  type ListItemsOptions,
} from "./feed-repository";
import type { FeedItemStatus } from "./types";

const INBOX: FeedItemStatus[] = ["unseen", "seen", "saved", "ignored"];

// The listing as it was before the inbox index, with the plan it had then.
function previousListing(statuses: FeedItemStatus[], limit?: number) {
  return {
    sql:
      "SELECT id FROM feed_items INDEXED BY idx_feed_items_status_fetched" +
      ` WHERE status IN (${statuses.map(() => "?").join(", ")})` +
      " ORDER BY COALESCE(published_at, fetched_at) DESC" +
      (limit === undefined ? "" : " LIMIT ?"),
    params: limit === undefined ? statuses : [...statuses, limit],
  };
}

beforeAll(async () => {
  const db = await getDatabase();
  await db.execute("DELETE FROM feed_items");
  await db.execute("DELETE FROM feeds");
  await db.execute(
    "INSERT INTO feeds (id, title, url, created_at) VALUES ('f', 'F', 'https://example.com/f.xml', 1)",
  );
  // 2,000 entries over few distinct times, so that most share their time with entries of
  // every status (archived ones too), some without a published time, their ids out of
  // insertion order, and the limit falling inside a run of equal times.
  await db.execute(`WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
INSERT INTO feed_items (id, feed_id, guid, title, published_at, fetched_at, status)
SELECT printf('item-%04d', (i * 7919) % 2000), 'f', printf('g-%d', i), printf('Entry %d', i),
       CASE WHEN i % 3 = 0 THEN NULL ELSE 1000 * (i % 37) END,
       1000 * (i % 41),
       CASE i % 5 WHEN 0 THEN 'unseen' WHEN 1 THEN 'seen' WHEN 2 THEN 'saved' WHEN 3 THEN 'ignored' ELSE 'archived' END
FROM n`);
});

describe("the inbox listing", () => {
  it("reads the inbox index in order and stops at the limit, without sorting", async () => {
    const { sql, params } = buildListItemsQuery({ statuses: INBOX, limit: 500 });
    const plan = await (await getDatabase()).select(`EXPLAIN QUERY PLAN ${sql}`, params);
    expect(plan.map((r) => r.detail)).toEqual(["SCAN feed_items USING INDEX idx_feed_items_inbox"]);
  });

  it.each<[string, FeedItemStatus[], number | undefined, number]>([
    ["the inbox's 500", INBOX, 500, 500],
    ["every entry of the inbox's statuses", INBOX, undefined, 1600],
    ["the 100 newest unseen", ["unseen"], 100, 100],
    ["the 7 newest saved or ignored", ["saved", "ignored"], 7, 7],
  ])("lists %s as before", async (_, statuses, limit, count) => {
    const previous = previousListing(statuses, limit);
    const before = await (await getDatabase()).select(previous.sql, previous.params);
    const options: ListItemsOptions = limit === undefined ? { statuses } : { statuses, limit };
    const now = await listItems(options);
    expect(now).toHaveLength(count);
    expect(now.map((i) => i.id)).toEqual(before.map((r) => r.id));
  });
});

describe("listed entries", () => {
  it("read each column as toFeedItem reads a row, stored values of other types included", async () => {
    const db = await getDatabase();
    await db.execute(
      "INSERT INTO feeds (id, title, url, created_at) VALUES ('odd', 'Odd', 'https://example.com/odd.xml', 2)",
    );
    await db.execute(`INSERT INTO feed_items
      (id, feed_id, guid, title, link, summary, content_html, published_at, fetched_at, status, saved_book_id)
      VALUES ('o1', 'odd', 'g1', 'One', 'https://example.com/1', 'S', '<p>c</p>', 5000, 4000, 'archived', 'b1'),
             ('o2', 'odd', X'41', X'42', NULL, NULL, NULL, 'soon', 2.5, 'bogus', NULL)`);
    const items = await listItems({ feedId: "odd" });
    expect(items).toEqual([
      // Bytes where text belongs read as none, text where a time belongs too (and sorts
      // above every number), and a status of no known kind as unseen.
      {
        id: "o2",
        feedId: "odd",
        guid: "",
        title: "",
        link: null,
        summary: null,
        contentHtml: null,
        publishedAt: null,
        fetchedAt: 2.5,
        status: "unseen",
        savedBookId: null,
      },
      {
        id: "o1",
        feedId: "odd",
        guid: "g1",
        title: "One",
        link: "https://example.com/1",
        summary: "S",
        contentHtml: "<p>c</p>",
        publishedAt: 5000,
        fetchedAt: 4000,
        status: "archived",
        savedBookId: "b1",
      },
    ]);
    const { sql, params } = buildListItemsQuery({ feedId: "odd" });
    expect((await db.select(sql, params)).map(toFeedItem)).toEqual(items);
  });
});
