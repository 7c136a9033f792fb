// The feed benches' entries: `from` to `to` - 1 of one disabled feed at `feedUrl`, a minute
// apart by their published time (every seventh has none and stands at its fetch time), one
// of each five statuses in turn, a fifth of them archived. The feed row goes in once.
export const feedItemsSql = (feedUrl, from, to) => `
INSERT OR IGNORE INTO feeds (id, title, url, enabled, created_at) VALUES ('bench', 'Bench', '${feedUrl}', 0, 1);
WITH RECURSIVE n(i) AS (SELECT ${from} UNION ALL SELECT i + 1 FROM n WHERE i < ${to - 1})
INSERT INTO feed_items (id, feed_id, guid, title, link, summary, published_at, fetched_at, status)
SELECT printf('item-%06d', i), 'bench', printf('g-%d', i), printf('Entry %d of the benchmark feed', i),
       printf('https://example.com/posts/%d', i), replace(hex(zeroblob(150)), '0', 'x'),
       CASE WHEN i % 7 = 0 THEN NULL ELSE CAST(strftime('%s', 'now') AS INTEGER) * 1000 - i * 60000 END,
       CAST(strftime('%s', 'now') AS INTEGER) * 1000 - i * 1000,
       CASE i % 5 WHEN 0 THEN 'unseen' WHEN 1 THEN 'seen' WHEN 2 THEN 'saved' WHEN 3 THEN 'ignored' ELSE 'archived' END
FROM n;`;
