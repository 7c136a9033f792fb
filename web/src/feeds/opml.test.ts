// Subscription lists in and out as OPML.
import { describe, expect, it } from "vitest";
import { buildOpml, parseOpmlFeeds } from "./opml";
import { feedRecord as feed } from "../../test/feeds";

const NESTED = `<?xml version="1.0" encoding="UTF-8"?>
<opml version="1.0"><head><title>From another reader</title></head><body>
  <outline text="Tech">
    <outline text=" Café &amp; Code " type="rss" xmlUrl=" https://a.example/feed " htmlUrl="https://a.example/"/>
    <outline title="Only a title" xmlUrl="https://b.example/rss" htmlUrl="">
      <outline text="Child of a feed" xmlUrl="https://c.example/atom.xml"/>
    </outline>
    <outline text="Deeper"><outline xmlUrl="https://d.example/index.xml"/></outline>
  </outline>
  <outline text="中文订阅" xmlUrl="https://e.example/feed"/>
  <outline text="Again" xmlUrl="https://a.example/feed"/>
</body></opml>`;

describe("parseOpmlFeeds", () => {
  it("walks nested outlines depth first, each before its children", () => {
    expect(parseOpmlFeeds(NESTED)).toEqual([
      { title: "Café & Code", url: "https://a.example/feed", siteUrl: "https://a.example/" },
      { title: "Only a title", url: "https://b.example/rss" },
      { title: "Child of a feed", url: "https://c.example/atom.xml" },
      // Neither text nor title: the address is the title.
      { title: "https://d.example/index.xml", url: "https://d.example/index.xml" },
      { title: "中文订阅", url: "https://e.example/feed" },
      // Duplicates are the import's business.
      { title: "Again", url: "https://a.example/feed" },
    ]);
  });

  it("takes only web and routing-service addresses from a file", () => {
    const hostile = [
      "file:///home/me/.ssh/id_rsa",
      "javascript:alert(1)",
      "data:application/rss+xml,<rss/>",
      "vantle://localhost/index.html",
      "ftp://a.example/feed",
      "//a.example/feed",
      "feed.xml",
      "http://",
    ];
    const text = `<opml version="2.0"><body>
      ${hostile.map((u) => `<outline text="bad" xmlUrl="${u}"/>`).join("")}
      <outline text="Group" xmlUrl="javascript:void(0)">
        <outline text="Kept child" xmlUrl=" HTTPS://a.example/feed " htmlUrl="javascript:alert(1)"/>
      </outline>
      <outline text="Route" xmlUrl="RSSHub://github/x" htmlUrl="file:///etc/passwd"/>
      <outline text="Plain http" xmlUrl="http://localhost:3001/rss.xml" htmlUrl="http://localhost:3001/"/>
    </body></opml>`;
    expect(parseOpmlFeeds(text)).toEqual([
      { title: "Kept child", url: "HTTPS://a.example/feed" },
      { title: "Route", url: "RSSHub://github/x" },
      {
        title: "Plain http",
        url: "http://localhost:3001/rss.xml",
        siteUrl: "http://localhost:3001/",
      },
    ]);
  });

  it("refuses a file that is no OPML", () => {
    expect(() => parseOpmlFeeds("<rss></rss>")).toThrow("Invalid OPML format");
  });
});

describe("buildOpml", () => {
  it("writes the fixed empty list when there are no feeds", () => {
    expect(buildOpml([])).toBe(
      '<?xml version="1.0" encoding="utf-8"?>\n<opml version="2.0">\n  <head>\n    <title>岚笺订阅源</title>\n  </head>\n  <body/>\n</opml>\n',
    );
  });

  it("round-trips titles and addresses that need escaping, and keeps routes as stored", () => {
    const feeds = [
      feed({
        title: `A & "B" <C> 'd'`,
        url: "https://x.example/feed?a=1&b=2",
        siteUrl: "https://x.example/?p=<1>",
      }),
      feed({ title: "GitHub", url: "rsshub://github/x" }),
    ];
    const text = buildOpml(feeds, new Date(Date.UTC(2024, 4, 1, 10)));
    expect(text.split("\n").slice(0, 6)).toEqual([
      '<?xml version="1.0" encoding="utf-8"?>',
      '<opml version="2.0">',
      "  <head>",
      "    <title>岚笺订阅源</title>",
      "    <dateCreated>Wed, 01 May 2024 10:00:00 GMT</dateCreated>",
      "  </head>",
    ]);
    expect(text).toContain('<outline text="GitHub" type="rss" xmlUrl="rsshub://github/x"/>');
    expect(parseOpmlFeeds(text)).toEqual([
      {
        title: `A & "B" <C> 'd'`,
        url: "https://x.example/feed?a=1&b=2",
        siteUrl: "https://x.example/?p=<1>",
      },
      { title: "GitHub", url: "rsshub://github/x" },
    ]);
  });
});
