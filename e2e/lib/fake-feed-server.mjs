// A fake of the web's feeds and the sites that carry them, on http://localhost:3001 (the one
// plain-HTTP address the HTTP bridge admits): RSS 2.0, Atom, RDF and JSON Feed with the quirks
// of real feeds, conditional answers (ETag, Last-Modified, 304), error statuses, a slow and a
// huge feed, hostile documents, feeds in legacy encodings that declare none, relative links
// under a Content-Location, discovery pages, icons, a routing-service instance under
// /rsshub/, an article page and a podcast episode page. Every request is logged with its
// validators and the number of requests open at that moment.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { listenWhenFree } from "./fake-ai-server.mjs";

export const FAKE_FEED_PORT = 3001;
export const FAKE_FEED_URL = `http://localhost:${FAKE_FEED_PORT}`;
const BASE = FAKE_FEED_URL;

const RSS_HEAD = `<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:dc="http://purl.org/dc/elements/1.1/">`;

function rssItem({ title, link, guid, description, content, pubDate, dcDate }) {
  return [
    "<item>",
    title === undefined ? "" : `<title>${title}</title>`,
    link === undefined ? "" : `<link>${link}</link>`,
    guid === undefined ? "" : `<guid isPermaLink="false">${guid}</guid>`,
    description === undefined ? "" : `<description>${description}</description>`,
    content === undefined ? "" : `<content:encoded><![CDATA[${content}]]></content:encoded>`,
    pubDate === undefined ? "" : `<pubDate>${pubDate}</pubDate>`,
    dcDate === undefined ? "" : `<dc:date>${dcDate}</dc:date>`,
    "</item>",
  ].join("");
}

function rss(title, items, link = `${BASE}/`) {
  return `${RSS_HEAD}<channel><title>${title}</title><link>${link}</link><description>d</description>\n${items.join("\n")}\n</channel></rss>\n`;
}

// The entries of real feeds that go wrong somewhere: see the comments per entry.
export const QUIRKS = {
  longDescription: "长".repeat(150) + "x".repeat(250),
  // An emoji whose surrogate pair straddles the 300-unit cut.
  emojiDescription: "a".repeat(299) + "😀" + "b".repeat(40),
};

function quirksFeed() {
  return rss("<![CDATA[ Quirks &amp; Co ]]>", [
    // Entities: XML-escaped, escaped twice, an HTML name, a numeric reference; a GMT date.
    rssItem({
      guid: " g-entities ",
      title: "Tom &amp;amp; Jerry&#8217;s Caf&eacute; &lt;3",
      link: "https://example.com/entities",
      description: "<![CDATA[<p>Hello <b>world</b> &amp; friends</p>]]>",
      pubDate: "Wed, 01 May 2024 10:00:00 GMT",
    }),
    // Two links for one page: tracking parameters and a trailing slash.
    rssItem({
      title: "Shared twice (1)",
      link: "https://example.com/post/2/?utm_source=x&amp;utm_Medium=y",
      pubDate: "Wed, 01 May 2024 18:00:00 +0800",
    }),
    rssItem({ title: "Shared twice (2)", link: "https://example.com/post/2" }),
    // Neither guid nor link, and the same title twice.
    rssItem({ title: "Same title", description: "first" }),
    rssItem({ title: "Same title", description: "second" }),
    // A blank title; only a dc:date.
    rssItem({ guid: "g-blank", title: "   ", dcDate: "2024-05-01T10:00:00+08:00" }),
    // A long description; a date in no standard form.
    rssItem({
      guid: "g-long",
      title: "Long",
      description: QUIRKS.longDescription,
      pubDate: "2024-05-01 10:00:00",
    }),
    // A description of markup only: the summary comes from the content.
    rssItem({
      guid: "g-markup",
      title: "<![CDATA[Markup & more]]>",
      description: '<![CDATA[<img src="/x.png"><br/>]]>',
      content:
        '<p>From the content.</p><script>alert(1)</script><img src="/y.png" onerror="alert(2)">',
      pubDate: "Thu, 2 May 24 08:30 EST",
    }),
    rssItem({ guid: "g-emoji", title: "Emoji", description: QUIRKS.emojiDescription }),
    // A link relative to the feed; no date at all.
    rssItem({ title: "Relative", link: "/post/10" }),
  ]);
}

// 50 entries, one hour apart, newest first; version 2 is the same list under new validators.
function fiftyFeed() {
  const items = Array.from({ length: 50 }, (_, i) =>
    rssItem({
      guid: `e-${i}`,
      title: `Entry ${i}`,
      link: `${BASE}/e/${i}`,
      pubDate: new Date(Date.UTC(2024, 4, 10, 12) - i * 3_600_000).toUTCString(),
    }),
  );
  return rss("Fifty", items);
}

// A feed of `count` entries with long bodies: the benchmarks' large feed.
export function largeFeed(count, bodyRepeat = 40) {
  const body = "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit. </p>".repeat(
    bodyRepeat,
  );
  const items = Array.from({ length: count }, (_, i) =>
    rssItem({
      guid: `big-${i}`,
      title: `Entry ${i} of a large feed`,
      link: `${BASE}/big/${i}`,
      description: `<![CDATA[${body}]]>`,
      pubDate: new Date(Date.UTC(2024, 0, 1) + i * 60_000).toUTCString(),
    }),
  );
  return rss("Large", items);
}

const ATOM = `<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
<title type="html">Atom &amp;amp; Site</title>
<link rel="self" href="${BASE}/atom.xml"/>
<link rel="alternate" href="${BASE}/site-atom/"/>
<id>urn:atom-site</id><updated>2024-05-02T00:00:00Z</updated>
<entry><id>urn:a1</id><title>First</title>
<link rel="enclosure" href="${BASE}/files/a1.mp3"/><link rel="alternate" href="${BASE}/a/1"/>
<published>2024-05-01T10:00:00Z</published><updated>2024-05-03T10:00:00Z</updated>
<summary>The first summary.</summary><content type="html">&lt;p&gt;First &lt;em&gt;content&lt;/em&gt;&lt;/p&gt;</content></entry>
<entry><id>urn:a2</id><title>Second</title><link href="${BASE}/a/2"/><link rel="alternate" href="${BASE}/a/2-alt"/>
<updated>2024-05-02T08:00:00.250-05:00</updated><content type="html">&lt;p&gt;Only content&lt;/p&gt;</content></entry>
<entry><id>urn:a3</id><title>Third</title><link rel="related" href="${BASE}/a/3"/><updated>not a date</updated></entry>
</feed>
`;

const JSON_FEED = JSON.stringify({
  version: "https://jsonfeed.org/version/1.1",
  title: "JSON Site",
  home_page_url: `${BASE}/json/`,
  items: [
    {
      id: "j1",
      url: `${BASE}/j/1`,
      title: "J one",
      summary: "A JSON summary",
      content_html: "<p>J content</p>",
      date_published: "2024-05-01T10:00:00+08:00",
    },
    { id: "j2", external_url: `${BASE}/j/2`, title: "J two", content_text: "Plain text body" },
  ],
});

const RDF = `<?xml version="1.0" encoding="utf-8"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel rdf:about="${BASE}/rdf/"><title>RDF Site</title><link>${BASE}/rdf/</link><description>d</description></channel>
<item rdf:about="${BASE}/r/1"><title>R one</title><link>${BASE}/r/1</link><description>R text</description><dc:date>2024-05-01T10:00:00Z</dc:date></item>
<item rdf:about="${BASE}/r/2"><title>R two</title><link>${BASE}/r/2</link></item>
</rdf:RDF>
`;

// A feed in GBK whose encoding only its XML declaration names: 中文订阅 and 条目一.
const GBK_FEED = Buffer.concat([
  Buffer.from('<?xml version="1.0" encoding="GBK"?>\n<rss version="2.0"><channel><title>'),
  Buffer.from([0xd6, 0xd0, 0xce, 0xc4, 0xb6, 0xa9, 0xd4, 0xc4]),
  Buffer.from("</title><item><guid>gbk-1</guid><title>"),
  Buffer.from([0xcc, 0xf5, 0xc4, 0xbf, 0xd2, 0xbb]),
  Buffer.from("</title></item></channel></rss>"),
]);

// ISO-8859-1 named by the content type: Café.
const LATIN1_FEED = Buffer.concat([
  Buffer.from('<rss version="2.0"><channel><title>Caf'),
  Buffer.from([0xe9]),
  Buffer.from("</title><item><guid>l-1</guid><title>Cr"),
  Buffer.from([0xe8]),
  Buffer.from("me</title></item></channel></rss>"),
]);

const BOMB = `<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol9 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
]>
<rss version="2.0"><channel><title>&lol9;</title><item><guid>b1</guid><title>&lol9;</title></item></channel></rss>
`;

// Tags that do not close in order.
const INVALID_XML = `<?xml version="1.0"?><rss version="2.0"><channel><title>Broken</title>
<item><guid>x1</guid><title>One</link></item></channel></rss>`;

const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d4948445200000001000000010806000000" +
    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082",
  "hex",
);

function html(head, body = "") {
  return `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
}

const ARTICLE = html(
  "<title>Harbour Lights</title>",
  `<article><h1>Harbour Lights</h1>
<p>The harbour lights come on one by one as the boats return in the evening, and the keepers walk the length of the pier to check every lamp before the night settles over the water.</p>
<p>On calm nights the reflections stretch almost to the breakwater, and the old fishermen say that a steady light means a quiet sea for the morning boats.</p>
<p><img src="${BASE}/icon.png" alt="lamp"> The keepers have done this every evening for more than a hundred years, in fog and in storms, and the log book in the lamp room records each night.</p>
</article>`,
);

function episodePage() {
  const data = {
    props: {
      pageProps: {
        episode: {
          title: "Tide Talk",
          enclosure: { url: `${BASE}/files/tide.mp3` },
          podcast: { title: "Harbour Pod" },
          duration: 600,
          payType: "FREE",
          isPrivateMedia: false,
        },
      },
    },
  };
  return html(
    '<meta property="og:title" content="Tide Talk">',
    `<script id="__NEXT_DATA__" type="application/json">${JSON.stringify(data)}</script>`,
  );
}

// The inbox's feed, dated from the moment it is asked for: two entries of today (one with
// its text, one that leaves the text to its page) and one of a week ago.
export const INBOX = {
  title: "Harbour Inbox",
  sentence: "Boats wait for the morning tide.",
};
function inboxFeed() {
  const ago = (ms) => new Date(Date.now() - ms).toUTCString();
  return rss(
    INBOX.title,
    [
      rssItem({
        guid: "in-tide",
        title: "Tide Tables",
        link: `${BASE}/in/tide`,
        description: "When the water turns.",
        content: `<p>${INBOX.sentence} The harbour master posts the tables every Sunday.</p><p>Spring tides come twice a month, with the new and the full moon.</p>`,
        pubDate: ago(60_000),
      }),
      rssItem({
        guid: "in-lights",
        title: "Harbour Lights",
        link: `${BASE}/article/1.html`,
        pubDate: ago(120_000),
      }),
      rssItem({
        guid: "in-pier",
        title: "Old Pier",
        link: `${BASE}/in/pier`,
        description: "Timber from the old pier.",
        content: "<p>The old pier was built from oak in the last century.</p>",
        pubDate: ago(8 * 86_400_000),
      }),
    ],
    `${BASE}/site-inbox/`,
  );
}

const PARAGRAPHS = path.resolve(import.meta.dirname, "../../tests/fixtures/encodings");
const escapeXml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

// A feed of translators' own paragraphs (tests/fixtures/encodings), one entry each, titled
// by its first words. /encoded/{name}/{encoding}.xml serves it as iconv writes it in that
// encoding, declared nowhere: no charset, no encoding in the XML declaration, no mark.
export function paragraphFeed(name) {
  const text = readFileSync(path.join(PARAGRAPHS, `${name}.txt`), "utf8");
  const entries = text
    .trim()
    .split("\n\n")
    .map((p) => ({ title: [...p.trim()].slice(0, 24).join("").trim(), text: p.trim() }));
  const items = entries.map(
    (e, i) =>
      `<item><guid>${name}-${i}</guid><title>${escapeXml(e.title)}</title><description>${escapeXml(e.text)}</description></item>`,
  );
  const xml = `<?xml version="1.0"?>\n<rss version="2.0"><channel><title>${escapeXml(entries[0].title)}</title><link>${BASE}/</link>\n${items.join("\n")}\n</channel></rss>\n`;
  return { title: entries[0].title, entries, xml };
}

// Relative links under a Content-Location and nested xml:base values.
const LOCATED_FEED = `<?xml version="1.0"?>
<rss version="2.0" xml:base="archive/"><channel><title>Located</title><link>./</link>
<item xml:base="2024/"><guid>loc-1</guid><title>One</title><link>one.html</link></item>
<item><guid>loc-2</guid><title>Two</title><link>two.html</link></item>
</channel></rss>
`;

// The documents the server serves, for tests that parse them without a request.
export const FEED_FIXTURES = {
  quirks: quirksFeed(),
  atom: ATOM,
  json: JSON_FEED,
  rdf: RDF,
  bomb: BOMB,
  invalid: INVALID_XML,
};

const DISCOVERY_PATHS = ["/feed", "/rss.xml", "/atom.xml", "/index.xml", "/feed.xml"];
const BIG_ICON_BYTES = 70_000;
// How long each request of /delayed/ waits before it answers.
const DELAY_MS = 300;

export async function startFakeFeedServer({ port = FAKE_FEED_PORT, waitForPortMs = 120_000 } = {}) {
  const requests = [];
  const open = new Set();
  let active = 0;
  let maxActive = 0;
  // "nofeed": the discovery paths answer 404.
  let scenario = "default";
  let fiftyVersion = 1;
  let largeText = null;

  const server = createServer((req, res) => {
    const url = new URL(req.url, BASE);
    const p = url.pathname;
    active++;
    maxActive = Math.max(maxActive, active);
    requests.push({
      method: req.method,
      path: p,
      userAgent: req.headers["user-agent"] ?? "",
      ifNoneMatch: req.headers["if-none-match"] ?? null,
      ifModifiedSince: req.headers["if-modified-since"] ?? null,
      active,
    });
    open.add(res);
    res.on("close", () => {
      active--;
      open.delete(res);
    });
    // The client may leave early (a time limit, a size limit): nothing to report then.
    res.on("error", () => {});

    const send = (status, type, body, headers = {}) => {
      res.writeHead(status, { "Content-Type": type, ...headers });
      res.end(body);
    };
    const xml = (body, type = "application/rss+xml") => send(200, type, body);

    if (scenario === "nofeed" && DISCOVERY_PATHS.includes(p))
      return send(404, "text/plain", "none");

    switch (p) {
      case "/large.xml":
        // The benchmark's feed: 1,000 entries, about 5 MB.
        largeText ??= largeFeed(1000, 80);
        return xml(largeText);
      case "/rss.xml":
        return xml(quirksFeed());
      case "/rss50.xml": {
        const etag = `"v${fiftyVersion}"`;
        const modified = new Date(Date.UTC(2024, 4, 10, 12 + fiftyVersion)).toUTCString();
        const since = Date.parse(req.headers["if-modified-since"] ?? "");
        const fresh =
          req.headers["if-none-match"] === etag ||
          (!Number.isNaN(since) && since >= Date.parse(modified));
        if (fresh) {
          res.writeHead(304, { ETag: etag, "Last-Modified": modified });
          return res.end();
        }
        return send(200, "application/rss+xml; charset=utf-8", fiftyFeed(), {
          ETag: etag,
          "Last-Modified": modified,
        });
      }
      case "/atom.xml":
        return xml(ATOM, "application/atom+xml");
      case "/feed.json":
        return send(200, "application/feed+json", JSON_FEED);
      case "/rdf.xml":
        return xml(RDF, "application/rdf+xml");
      case "/gbk.xml":
        return send(200, "application/xml", GBK_FEED);
      case "/latin1.xml":
        return send(200, "text/xml; charset=ISO-8859-1", LATIN1_FEED);
      case "/bomb.xml":
        return xml(BOMB);
      case "/invalid.xml":
        return xml(INVALID_XML);
      case "/garbage":
        return send(200, "text/plain", "this is not a feed at all {]");
      case "/huge.xml": {
        // About 50 MB, streamed.
        res.writeHead(200, { "Content-Type": "application/rss+xml" });
        res.write(`${RSS_HEAD}<channel><title>Huge</title>`);
        const chunk = largeFeed(200)
          .replace(/^[\s\S]*?<item>/, "<item>")
          .replace(/<\/channel>[\s\S]*$/, "");
        let sent = 0;
        const pump = () => {
          while (sent < 50_000_000) {
            sent += chunk.length;
            if (!res.write(chunk)) return res.once("drain", pump);
          }
          res.end("</channel></rss>");
        };
        return pump();
      }
      case "/slow":
        // The head at once, then a trickle that never ends by itself.
        res.writeHead(200, { "Content-Type": "application/rss+xml" });
        res.write(RSS_HEAD);
        return;
      case "/moved":
        res.writeHead(301, { Location: "/rss.xml" });
        return res.end();
      case "/to-file":
        res.writeHead(302, { Location: "file:///etc/passwd" });
        return res.end();
      case "/site-atom/":
        return send(
          200,
          "text/html; charset=utf-8",
          html(
            '<link rel="stylesheet" href="/s.css"><link rel="alternate" type="text/html" href="/other"><link rel="alternate" type="application/atom+xml" href="/atom.xml"><link rel="icon" href="/icon.png">',
          ),
        );
      case "/inbox.xml":
        return xml(inboxFeed());
      case "/site-inbox/":
        return send(
          200,
          "text/html; charset=utf-8",
          html('<link rel="alternate" type="application/rss+xml" href="/inbox.xml">'),
        );
      case "/site-hostile/":
        // A page that names a local file as its feed.
        return send(
          200,
          "text/html; charset=utf-8",
          html('<link rel="alternate" type="application/rss+xml" href="file:///etc/passwd">'),
        );
      case "/site-plain/":
      case "/nofeed/":
        return send(200, "text/html; charset=utf-8", html("<title>Plain</title>"));
      case "/site-big-icon/":
        return send(
          200,
          "text/html",
          html(
            '<link rel="shortcut icon" href="/big.png"><link rel="alternate" type="application/rss+xml" href="/rss.xml">',
          ),
        );
      case "/icon.png":
        return send(200, "image/png", PNG);
      case "/big.png":
        return send(200, "image/png", Buffer.alloc(BIG_ICON_BYTES, 7));
      case "/favicon.ico":
        return send(200, "image/x-icon; charset=binary", PNG);
      case "/icon.txt":
        return send(200, "text/plain", PNG);
      case "/article/1.html":
        return send(200, "text/html; charset=utf-8", ARTICLE);
      case "/episode/abc":
        return send(200, "text/html; charset=utf-8", episodePage());
      case "/located/feed.xml":
        return send(200, "application/rss+xml", LOCATED_FEED, {
          "Content-Location": "/moved/here/feed.xml",
        });
      case "/rsshub/bad":
        return send(500, "text/html", html("<title>Error</title>", "<h1>Internal error</h1>"));
    }
    const encoded = /^\/encoded\/([\w-]+)\/([\w-]+)\.xml$/.exec(p);
    if (encoded) {
      const [, name, encoding] = encoded;
      const bytes = execFileSync("iconv", ["-f", "UTF-8", "-t", encoding], {
        input: paragraphFeed(name).xml,
      });
      return send(200, "application/rss+xml", bytes);
    }
    if (p.startsWith("/status/")) return send(Number(p.slice(8)) || 500, "text/plain", "status");
    if (p.startsWith("/rsshub/"))
      return xml(
        rss(
          `Route ${p.slice(8)}`,
          [rssItem({ guid: `route-${p}`, title: "Routed" })],
          `${BASE}/routed/`,
        ),
      );
    if (p.startsWith("/delayed/")) {
      const timer = setTimeout(
        () => xml(rss(`Delayed ${p}`, [rssItem({ guid: p, title: p })])),
        DELAY_MS,
      );
      res.on("close", () => clearTimeout(timer));
      return;
    }
    send(404, "text/plain", "not found");
  });
  await listenWhenFree(server, port, waitForPortMs);

  return {
    url: `http://localhost:${port}`,
    requests,
    maxActive: () => maxActive,
    setScenario(name) {
      scenario = name;
    },
    setFiftyVersion(version) {
      fiftyVersion = version;
    },
    reset() {
      requests.length = 0;
      maxActive = 0;
      scenario = "default";
      fiftyVersion = 1;
    },
    close() {
      for (const res of open) res.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
