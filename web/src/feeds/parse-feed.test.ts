// @vitest-environment jsdom
// Normalisation of the four formats on the fake server's documents, with the quirks of feeds
// in the wild. (jsdom: the sanitiser needs a full DOM.)
import { describe, expect, it } from "vitest";
import { FEED_FIXTURES, QUIRKS } from "../../../e2e/lib/fake-feed-server.mjs";
import { firstUnits } from "@/lib/utf16";
import { parseFeedDate } from "./feed-dates";
import { canonicalLink, djb2, parseFeed, visibleText } from "./parse-feed";

const BASE = "http://localhost:3001/rss.xml";
const byTitle = (title: string) =>
  parseFeed(FEED_FIXTURES.quirks, BASE).items.find((i) => i.title === title);

describe("parseFeed", () => {
  it("reads RSS entries the way real feeds write them", () => {
    const feed = parseFeed(FEED_FIXTURES.quirks, BASE);
    expect(feed.title).toBe("Quirks & Co");
    expect(feed.siteUrl).toBe("http://localhost:3001/");
    expect(feed.items[0]).toEqual({
      guid: "g-entities",
      title: "Tom & Jerry’s Café <3",
      link: "https://example.com/entities",
      summary: "Hello world & friends",
      contentHtml: null,
      publishedAt: Date.UTC(2024, 4, 1, 10),
    });
    // One page shared with tracking parameters and without: one identity.
    const shared = feed.items.filter((i) => i.title.startsWith("Shared twice"));
    expect(shared[0]?.guid).toMatch(/^link:[0-9a-f]{8}$/);
    expect(shared[1]?.guid).toBe(shared[0]?.guid);
    const same = feed.items.filter((i) => i.title === "Same title");
    expect(same.map((i) => i.guid)).toEqual([
      `title:${djb2("Same title")}`,
      `title:${djb2("Same title")}`,
    ]);
    expect(feed.items.find((i) => i.guid === "g-blank")).toMatchObject({
      title: "（无标题）",
      publishedAt: Date.UTC(2024, 4, 1, 2),
    });
    expect(byTitle("Relative")).toMatchObject({
      link: "http://localhost:3001/post/10",
      publishedAt: null,
    });
  });

  it("cuts summaries at 300 units without splitting a character, and takes markup-only ones from the content", () => {
    expect(byTitle("Long")?.summary).toBe(QUIRKS.longDescription.slice(0, 300) + "…");
    // The emoji's pair would straddle the cut: the cut ends before it.
    expect(byTitle("Emoji")?.summary).toBe("a".repeat(299) + "…");
    const markup = byTitle("Markup & more");
    expect(markup?.summary).toBe("From the content.");
    expect(markup?.contentHtml).toBe(
      '<p>From the content.</p><img src="/y.png" referrerpolicy="no-referrer">',
    );
  });

  it("reads Atom, JSON Feed and RDF by their own rules", () => {
    const atom = parseFeed(FEED_FIXTURES.atom);
    expect(atom.title).toBe("Atom & Site");
    expect(atom.siteUrl).toBe("http://localhost:3001/site-atom/");
    expect(atom.items.map((i) => [i.guid, i.link, i.summary, i.publishedAt])).toEqual([
      // An alternate link over an enclosure; published over updated.
      ["urn:a1", "http://localhost:3001/a/1", "The first summary.", Date.UTC(2024, 4, 1, 10)],
      // The first link without rel; only updated; the summary from the content.
      ["urn:a2", "http://localhost:3001/a/2", "Only content", Date.UTC(2024, 4, 2, 13, 0, 0, 250)],
      // No alternate link: the first with an address; an unreadable date.
      ["urn:a3", "http://localhost:3001/a/3", null, null],
    ]);
    expect(atom.items[0]?.contentHtml).toBe("<p>First <em>content</em></p>");

    const json = parseFeed(FEED_FIXTURES.json);
    expect(json.siteUrl).toBe("http://localhost:3001/json/");
    expect(json.items).toEqual([
      {
        guid: "j1",
        title: "J one",
        link: "http://localhost:3001/j/1",
        summary: "A JSON summary",
        contentHtml: "<p>J content</p>",
        publishedAt: Date.UTC(2024, 4, 1, 2),
      },
      {
        guid: "j2",
        title: "J two",
        link: "http://localhost:3001/j/2",
        summary: "Plain text body",
        contentHtml: null,
        publishedAt: null,
      },
    ]);

    const rdf = parseFeed(FEED_FIXTURES.rdf);
    expect(rdf.items.map((i) => [i.guid, i.publishedAt])).toEqual([
      [`link:${djb2("http://localhost:3001/r/1")}`, Date.UTC(2024, 4, 1, 10)],
      [`link:${djb2("http://localhost:3001/r/2")}`, null],
    ]);
  });

  it("decodes base64 text, reads HTML titles as their text, and resolves links against xml:base", () => {
    // Text constructs as a feed parser's test corpus has them.
    const feed = parseFeed(
      `<feed xmlns="http://www.w3.org/2005/Atom" xml:base="/base/">
        <title type="html">&lt;b&gt;Harbour&lt;/b&gt; &amp;amp; Tide</title>
        <link href="index.html"/>
        <entry xml:base="sub/">
          <id>e1</id>
          <title type="application/octet-stream">
            5r2u5rGQ6KGo
            ICYgVGlkZQ==
          </title>
          <link href="page.html"/>
          <content type="application/octet-stream">PHA+SGVsbG8gPGVtPnRpZGU8L2VtPjwvcD4=</content>
        </entry>
        <entry>
          <id>e2</id>
          <title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Low <b>tide</b></div></title>
          <link href="http://other.example/abs"/>
          <content type="image/png">iVBORw0KGgoAAAANSUhEUg==</content>
        </entry>
        <entry><id>e3</id><title type="text">a &lt;b&gt; c</title></entry>
      </feed>`,
      "http://localhost:3001/feeds/atom.xml",
    );
    expect(feed.title).toBe("Harbour & Tide");
    expect(feed.siteUrl).toBe("http://localhost:3001/base/index.html");
    expect(feed.items.map((i) => [i.title, i.link, i.contentHtml, i.summary])).toEqual([
      [
        "潮汐表 & Tide",
        "http://localhost:3001/base/sub/page.html",
        "<p>Hello <em>tide</em></p>",
        "Hello tide",
      ],
      // An image in base64 is no text to show.
      ["Low tide", "http://other.example/abs", null, null],
      ["a <b> c", null, null, null],
    ]);
  });

  it.each([
    ["text that is no feed", "this is not a feed", "Unrecognized feed format"],
    ["an HTML page", "<html><body><p>x</p></body></html>", "Unrecognized feed format"],
    ["tags closed out of order", FEED_FIXTURES.invalid, "Invalid feed format"],
    [
      "an entity bomb",
      FEED_FIXTURES.bomb,
      "Invalid feed format: entity declarations are not allowed",
    ],
  ])("refuses %s", (_name, text, message) => {
    expect(() => parseFeed(text)).toThrow(message);
  });
});

describe("visibleText", () => {
  it.each([
    [
      "<p>Lorem <b>ipsum</b></p><P>dolor<BR/>sit</P><img src=a.png />amet",
      "Lorem ipsumdolorsitamet",
    ],
    ["<p>  a \n\t b  </p>line\\nnext\\tend", "a b line next end"],
    // Lone white space other than a blank, and runs that mix kinds.
    ["a\u00a0b \u00a0 c\td\r\ne &nbsp; f&#9;g", "a b c d e f g"],
    ["<p>a<script>var x = 1</script>b<style>p{}</style><noscript>n</noscript></p>", "ab"],
  ])("%j reads as %j", (html, text) => {
    expect(visibleText(html)).toBe(text);
  });

  // What the DOM makes of the fragment: the body's text, hidden elements taken out.
  const domText = (html: string) => {
    const body = new DOMParser().parseFromString(html, "text/html").body;
    for (const hidden of body.querySelectorAll("script, style, noscript, template"))
      hidden.remove();
    return (body.textContent ?? "")
      .replace(/\\[nrt]/g, " ")
      .replace(/\s+/g, " ")
      .trim();
  };

  it.each([
    [
      "references",
      "Tom &amp; Jerry &copy2024 &notin; &notit; &#128; &#x110000; &#0; &#xD800; &lt;p&gt;",
    ],
    ["a reference split by a tag", "&am<b>p;</b> &amp<i>;</i>"],
    ["quoted attributes holding > and <", `<a href="x>y" title='<q>'>link</a> after`],
    ["misnested phrases", "<b>1<p>2</b>3</p><a>4<a>5</a>6<i>7<div>8</i>9</div>"],
    ["lists and headings", "<ul><li>one<li>two</ul><h1>t<h2>u</h2></h1><dl><dt>k<dd>v</dl>"],
    ["a table, whose stray text moves before it", "<p>1<table><tr><td>x</td></tr>abc</table></p>"],
    ["a pre, whose first newline goes", "a<pre>\nb</pre>c"],
    ["a title before and after the text", "<title>T</title>body<title>U</title>"],
    ["comments and stray angles", "a<!-- c -->b < c </> d </ e> f<g"],
    ["a NUL", "a\0b"],
    [
      "tags the tokenizer reads otherwise",
      `<p a"b>q</p><p\u00a0class=x>r</p><p title=a=b>s</p><p a='1'b='2'>t</p><p-x>u</p-x>`,
    ],
    [
      "foreign and unknown elements",
      "<svg><![CDATA[z]]></svg><custom-el>w</custom-el><textarea>&lt;x</textarea>",
    ],
  ])("reads %s as the DOM does", (_name, html) => {
    expect(visibleText(html)).toBe(domText(html));
  });
});

describe("summaries", () => {
  // A summary is read only as far as its cut: it must be the whole text's, cut.
  it("are what the whole body's text gives, cut at 300 units, for bodies of every shape", () => {
    const pieces = [
      "word",
      "Lorem ipsum dolor",
      " ",
      "  ",
      "\n",
      "\t \r\n",
      "\\n",
      "\\",
      "n",
      "&amp;",
      "&nbsp;",
      "&#128512;",
      "&am",
      "p;",
      "😀",
      "\u00a0",
      "<p>",
      "</p>",
      "<b>",
      "</b>",
      "<br/>",
      '<a href="x>y">',
      "</a>",
      "<P>",
      "<li>",
    ];
    const rare = ["<table><tr><td>", "</td></tr></table>", "<!-- c -->", " < ", "\0", "<g"];
    let seed = 7;
    const random = (n: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return seed % n;
    };
    const bodies = [
      // The unit at the cut's edge turns out a blank that the end trims: no ellipsis.
      "a".repeat(300) + "\\<b>n",
      "a".repeat(299) + "😀<b>tail",
    ];
    for (let i = 0; i < 1500; i++) {
      let html = "";
      const length = random(900);
      const odd = random(10) === 0;
      while (html.length < length)
        html += odd && random(30) === 0 ? rare[random(rare.length)] : pieces[random(pieces.length)];
      bodies.push(html);
    }
    const feed = JSON.stringify({
      version: "https://jsonfeed.org/version/1.1",
      title: "Shapes",
      items: bodies.map((summary, i) => ({ id: String(i), summary })),
    });
    const summaries = parseFeed(feed).items.map((item) => item.summary);
    const expected = bodies.map((html) => {
      const text = visibleText(html);
      if (!text) return null;
      return text.length > 300 ? firstUnits(text, 300) + "…" : text;
    });
    expect(summaries).toEqual(expected);
  });
});

describe("item identity", () => {
  it("hashes UTF-16 units with djb2 as 8 hex digits", () => {
    expect(djb2("")).toBe("00001505");
    expect(djb2("a")).toBe("0002b606");
    // Wraps as a signed 32-bit value and prints unsigned.
    expect(djb2("https://example.com/post/2")).toMatch(/^[0-9a-f]{8}$/);
    expect(djb2("😀")).toBe(djb2("\ud83d\ude00"));
  });

  it.each([
    ["https://ex.com/a/?utm_source=x&UTM_Medium=y#top", "https://ex.com/a"],
    ["https://ex.com/a?id=1&utm_campaign=z", "https://ex.com/a?id=1"],
    ["https://ex.com/", "https://ex.com"],
    ["https://ex.com/a///", "https://ex.com/a"],
    ["  not a url/#frag", "not a url"],
  ])("canonical form of %s", (link, canonical) => {
    expect(canonicalLink(link)).toBe(canonical);
  });
});

describe("parseFeedDate", () => {
  it.each([
    ["Wed, 01 May 2024 10:00:00 GMT", Date.UTC(2024, 4, 1, 10)],
    ["Wed, 01 May 2024 18:00:00 +0800", Date.UTC(2024, 4, 1, 10)],
    ["1 May 2024 05:00 -05:00", Date.UTC(2024, 4, 1, 10)],
    ["Thu, 2 May 24 08:30 EST", Date.UTC(2024, 4, 2, 13, 30)],
    ["Wed, 01 May 2024 10:00:00", Date.UTC(2024, 4, 1, 10)],
    ["Wed, 01 May 2024 19:00:00 JST", Date.UTC(2024, 4, 1, 19)],
    ["2024-05-01T10:00:00Z", Date.UTC(2024, 4, 1, 10)],
    ["2024-05-01T18:00:00.5+08:00", Date.UTC(2024, 4, 1, 10, 0, 0, 500)],
    ["2024-05-01t18:00:00+0800", Date.UTC(2024, 4, 1, 10)],
    ["2024-05-01", Date.UTC(2024, 4, 1)],
    ["2016-12-31T23:59:60Z", Date.UTC(2016, 11, 31, 23, 59, 59)],
    // Without an offset a date-time is local, as the web view reads it.
    ["2024-05-01 10:00:00", new Date(2024, 4, 1, 10).getTime()],
    ["2024/05/01 10:00", new Date(2024, 4, 1, 10).getTime()],
  ])("%s", (text, ms) => {
    expect(parseFeedDate(text)).toBe(ms);
  });

  it.each([
    "",
    "yesterday",
    "Wed, 31 Feb 2024 10:00:00 GMT",
    "2024-13-01",
    "2024-05-01T25:00Z",
    "32 May 2024 10:00",
  ])("%j is no date", (text) => {
    expect(parseFeedDate(text)).toBeNull();
  });
});
