// @vitest-environment jsdom
// The web routes against a fake of the sites on a free local port (appFetch is the page's
// own fetch outside the shell), and the sanitiser and title rules on their own.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startFakeWebServer, type FakeWebServer } from "../../../../e2e/lib/fake-web-server.mjs";
import { DESKTOP_BROWSER_UA, setSourceHosts } from "@/config/source-hosts";
import { ArticleParser } from "./article-parser";
import { extractMicroblogThread } from "./microblog";
import { normalizeTitle } from "./normalize-title";
import {
  isPodcastUrl,
  isRefusedPodcastPlatform,
  parseItunesDuration,
  resolvePodcastEpisode,
} from "./podcast";
import { sanitizeHtml } from "./sanitize";

let server: FakeWebServer;
const parser = new ArticleParser();

beforeAll(async () => {
  server = await startFakeWebServer();
  setSourceHosts({
    microblogServiceOrigin: server.base,
    podcastServiceDomain: "127.0.0.1",
    podcastHostingDomain: "127.0.0.1",
  });
});

afterAll(async () => {
  setSourceHosts(null);
  await server.close();
});

describe("sanitizeHtml", () => {
  it.each([
    [
      '<p style="color: red; text-align: center; margin: 0 auto">x</p>',
      '<p style="text-align: center; margin: 0 auto">x</p>',
    ],
    ['<p style="width: calc(100% - 2px); color: blue">x</p>', "<p>x</p>"],
    [`<p style="margin: ${"1px ".repeat(300)}">x</p>`, "<p>x</p>"],
    [
      '<p style="margin: 0; width: 1px; padding: 2px">x</p>',
      '<p style="margin: 0; width: 1px; padding: 2px">x</p>',
    ],
    ['<img src="a.png" referrerpolicy="origin">', '<img src="a.png" referrerpolicy="no-referrer">'],
    ["<div>a<script>alert(1)</script><style>p{}</style><iframe>f</iframe>b</div>", "<div>ab</div>"],
    [
      "<form>in <button>press</button><select><option>o</option></select><textarea>t</textarea></form><font>f</font>",
      "in pressotf",
    ],
    ['<a href="javascript:alert(1)" onclick="x()">l</a>', "<a>l</a>"],
    [
      '<img src="asset://localhost/%2Fhome%2Fa.png" onerror="x()">',
      '<img src="asset://localhost/%2Fhome%2Fa.png" referrerpolicy="no-referrer">',
    ],
    ['<p data-x="1" aria-label="y">z</p>', '<p data-x="1" aria-label="y">z</p>'],
    // MathML stays with its text; the formula's source for other programs goes.
    [
      '<p>E <math display="block"><semantics><mrow><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mi mathvariant="bold">y</mi></mrow><annotation encoding="application/x-tex">x^2+y</annotation><annotation-xml encoding="MathML-Content"><ci>x</ci></annotation-xml></semantics></math> end</p>',
      '<p>E <math display="block"><mrow><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mi mathvariant="bold">y</mi></mrow></math> end</p>',
    ],
    [
      '<math href="javascript:alert(1)" onclick="x()"><mi xlink:href="javascript:alert(2)">a</mi><mtext><script>alert(3)</script>t</mtext><maction actiontype="statusline"><mi>b</mi></maction></math>',
      "<math><mi>a</mi><mtext>t</mtext><mi>b</mi></math>",
    ],
    [
      "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>",
      "<math><mtext><table></table></mtext></math>",
    ],
    [
      '<math><mi><svg><a href="javascript:1"><text>s</text></a></svg></mi></math>',
      "<math><mi></mi></math>",
    ],
    [
      '<math><mstyle style="color: red; text-align: center"><mtext><img src="a.png" onerror="x()"></mtext></mstyle></math>',
      '<math><mstyle style="text-align: center"><mtext><img src="a.png" referrerpolicy="no-referrer"></mtext></mstyle></math>',
    ],
  ])("%s", (input, output) => {
    expect(sanitizeHtml(input)).toBe(output);
  });
});

describe("normalizeTitle", () => {
  it.each([
    ["", "未知书名"],
    ["   \nsecond", "未知书名"],
    [undefined, "未知书名"],
    ["  first \nsecond", "first"],
    ["a".repeat(130), "a".repeat(120) + "…"],
    ["a".repeat(119) + "😀tail".repeat(3), "a".repeat(119) + "…"],
  ])("%j → %j", (input, output) => {
    expect(normalizeTitle(input)).toBe(output);
  });
});

describe("parseArticle", () => {
  it("extracts the article without its noise, with the page's language, author and cover", async () => {
    const result = await parser.quickParse({ type: "path", path: `${server.base}/article` });
    expect(result).toMatchObject({
      title: "Tide Pools at Dawn",
      author: "Mara Quinn",
      language: "en",
      format: "article",
      toc: [],
    });
    expect(result.coverData).toBe("data:image/jpeg;base64,/9j/4AAQSkZJRv/Z");
    expect(result.rawText).toContain("The tide pools at the north end");
    expect(result.rawText).not.toContain("Subscribe");
    // Stored sanitised: no handler, script or hostile link reaches the database.
    expect(result.rawText).not.toMatch(/onclick|onerror|javascript:|<script|<iframe|alert/);
    expect(result.rawText).toContain(`src="${server.base}/images/pool.jpg"`);
    expect(server.requests.find((r) => r.path === "/article")?.userAgent).toBe(DESKTOP_BROWSER_UA);
  });

  it("resolves relative addresses against the page's own <base href>", async () => {
    const { rawText } = await parser.parseArticle(`${server.base}/manual/latest/installing.html`);
    expect(rawText).toContain(`src="${server.base}/manual/2.0/images/flow-diagram.png"`);
    expect(rawText).toContain(`src="${server.base}/manual/shared/logo.png"`);
    expect(rawText).toContain(`href="${server.base}/manual/2.0/calibration.html"`);
  });

  // A base that is no web address is no base: the page's own address stands (null).
  it.each([
    ["/based/absolute", "https://cdn.example/assets/"],
    ["/based/script", null],
    ["/based/empty", null],
  ])("takes the base of %s", async (path, base) => {
    const { rawText } = await parser.parseArticle(server.base + path);
    const expected = base ?? `${server.base}/based/`;
    expect(rawText).toContain(`src="${expected}pic.png"`);
    expect(rawText).toContain(`href="${expected}next.html"`);
  });

  it.each([
    ["/og-title-only", { title: "Only A Title", rawText: "", language: "zh" }],
    ["/og-description-only", { title: "127.0.0.1", rawText: "Only a description." }],
  ])("falls back on the page's metas for %s", async (path, expected) => {
    expect(await parser.parseArticle(server.base + path)).toMatchObject({
      ...expected,
      coverData: null,
    });
  });

  it.each([
    ["/empty", "READABILITY_FAILED: 无法提取文章正文，该页面可能需要登录或 JavaScript 渲染"],
    ["/missing", "HTTP 404: 无法访问 "],
  ])("fails on %s", async (path, message) => {
    await expect(parser.parseArticle(server.base + path)).rejects.toThrow(message);
  });
});

describe("extension captures", () => {
  const payload = (url: string, html: string) => ({
    url,
    title: " Captured\nsecond line",
    html,
    siteName: " Site ",
    capturedAt: null,
  });

  it("stores a captured page sanitised and counts its visible text", async () => {
    const source = {
      type: "extension" as const,
      path: "https://blog.example/a",
      extensionPayload: payload(
        "https://blog.example/a",
        '<p onclick="x()">Hello <b>there</b></p><script>bad()</script>',
      ),
    };
    expect(await parser.quickParse(source)).toEqual({
      title: "Captured",
      author: "Site",
      language: "zh",
      coverData: null,
      toc: [],
      format: "article",
      rawText: "<p>Hello <b>there</b></p>",
    });
    // The body's text content as captured, script text included.
    expect(await parser.deepParse(source)).toEqual({ totalChars: 16 });
  });

  it("falls back from a microblog page without a thread to the service, then to the plain capture", async () => {
    const viaService = await parser.parseXFromExtension(
      payload("https://x.com/nia/status/1", "<p>no posts</p>"),
    );
    expect(viaService.title).toBe("Nia: first line <b>");
    const plain = await parser.parseXFromExtension(
      payload("https://x.com/nia/status/500", "<p>kept</p>"),
    );
    expect(plain).toMatchObject({ title: "Captured", rawText: "<p>kept</p>" });
  });
});

describe("microblog", () => {
  it("turns a post into escaped paragraphs titled by its author and first line", async () => {
    const result = await parser.quickParse({
      type: "path",
      path: "https://x.com/nia/status/1?s=20#top",
    });
    expect(result).toMatchObject({
      title: "Nia: first line <b>",
      author: "Nia (@nia)",
      language: "en",
      coverData: null,
      rawText: "<p>first line &lt;b&gt;</p><p>second line &amp; more</p>",
    });
  });

  it("replaces text and title with a long-form post's blocks, their text escaped", async () => {
    const result = await parser.parseXTweet("https://x.com/nia/status/2");
    expect(result.title).toBe("Nia: A preview");
    expect(result.rawText).toBe(
      "<h2>Heading</h2><ul><li>one</li><li>two &amp; &lt;three&gt;</li></ul><pre><code>let x = 1;</code></pre>" +
        "<p>a &lt; b and &lt;img src=x onerror=alert(1)&gt; &amp; c</p>",
    );
  });

  it.each([
    ["404", "fxtwitter: NOT_FOUND"],
    ["405", "fxtwitter: 获取推文失败"],
    ["500", "HTTP 500: 无法获取推文数据"],
  ])("fails for the service's answer %s", async (id, message) => {
    await expect(parser.parseXTweet(`https://x.com/nia/status/${id}`)).rejects.toThrow(message);
  });

  const post = (handle: string, text: string, extra = "") =>
    `<article data-testid="tweet"><a href="/${handle}">${handle.toUpperCase()} Name @${handle}</a>` +
    `<a href="/${handle}/status/${handle.length}">time</a><div data-testid="tweetText">${text}</div>${extra}</article>`;

  it("keeps only the main author's consecutive posts of a captured thread", () => {
    const html =
      '<article data-testid="tweet"><a href="/home">Home</a><a href="/ann">Ann @ann</a><a href="/ann/status/7">t</a>' +
      '<div data-testid="tweetText">Line one<br>with <img alt="🙂" src="e.png"> emoji</div>' +
      '<img src="https://pbs.twimg.com/media/A?format=jpg&name=small"></article>' +
      post("ann", "second <b>post</b>") +
      post("bob", "a reply") +
      post("ann", "after the reply");
    const thread = extractMicroblogThread(html, "https://x.com/ann/status/7");
    expect(thread).toEqual({
      handle: "ann",
      displayName: "Ann",
      firstLine: "Line one",
      html:
        '<p>Line one</p><p>with 🙂 emoji</p><figure><img src="https://pbs.twimg.com/media/A?format=jpg&amp;name=large" alt="" referrerpolicy="no-referrer"></figure>' +
        "<hr><p>second post</p>",
    });
  });

  it("gives no thread when the main post has no handle or no text", () => {
    expect(
      extractMicroblogThread(
        '<article><a href="/explore">x</a></article>',
        "https://x.com/a/status/1",
      ),
    ).toBeNull();
    expect(extractMicroblogThread(post("ann", ""), "https://x.com/ann/status/3")).toBeNull();
    expect(extractMicroblogThread("<p>no posts</p>", "https://x.com/")).toBeNull();
  });
});

describe("podcast resolvers", () => {
  it("reads an episode page's inline data", async () => {
    const episode = await resolvePodcastEpisode(`${server.base}/episode/abc`);
    expect(episode).toEqual({
      episodeUrl: `${server.base}/episode/abc`,
      audioUrl: `${server.base}/files/abc.mp3?t=1`,
      title: "Slow Mornings",
      podcastName: "Pod",
      durationMs: 1_800_000,
      coverData: "data:image/jpeg;base64,/9j/4AAQSkZJRv/Z",
    });
  });

  it("falls back on the page's metas, property before content only", async () => {
    expect(await resolvePodcastEpisode(`${server.base}/episode/meta`)).toEqual({
      episodeUrl: `${server.base}/episode/meta`,
      audioUrl: `${server.base}/files/meta.mp3`,
      title: "未命名单集",
      podcastName: "小宇宙",
      coverData: null,
    });
  });

  it("finds the episode in the page's feed by its path", async () => {
    expect(await resolvePodcastEpisode(`${server.base}/show/ep2/`)).toMatchObject({
      episodeUrl: `${server.base}/show/ep2/`,
      audioUrl: `${server.base}/files/ep2.mp3`,
      title: "Episode Two",
      podcastName: "Harbour Talk",
      coverData: "data:image/jpeg;base64,/9j/4AAQSkZJRv/Z",
    });
    expect((await resolvePodcastEpisode(`${server.base}/show/ep2`)).durationMs).toBeUndefined();
    expect(await resolvePodcastEpisode(`${server.base}/show/rss`)).toMatchObject({
      title: "Episode One",
      durationMs: 3_723_000,
    });
  });

  it.each([
    ["/episode/paid", "XIAOYUZHOU_PRIVATE_MEDIA"],
    ["/episode/none", "XIAOYUZHOU_AUDIO_NOT_FOUND"],
    ["/show/ep3", "RSS_ENCLOSURE_NOT_FOUND"],
    ["/show/ep9", "RSS_EPISODE_NOT_FOUND"],
    ["/bad/rss", "RSS_PARSE_FAILED"],
    ["/empty/feed/", "RSS_NO_ITEMS"],
    ["/gone/rss", "HTTP 404"],
  ])("%s fails with %s", async (path, code) => {
    await expect(resolvePodcastEpisode(server.base + path)).rejects.toThrow(code);
  });

  it("refuses the large platforms and tells podcasts from articles", async () => {
    await expect(
      resolvePodcastEpisode("https://podcasts.apple.com/cn/podcast/x/id1"),
    ).rejects.toThrow("UNSUPPORTED_PODCAST_SOURCE");
    await expect(resolvePodcastEpisode("https://blog.example/post")).rejects.toThrow(
      "NOT_A_PODCAST",
    );
    expect(isRefusedPodcastPlatform("https://open.spotify.com/episode/1")).toBe(true);
    expect(isPodcastUrl("https://blog.example/feed/")).toBe(true);
    expect(isPodcastUrl("https://blog.example/post")).toBe(false);
  });

  it.each([
    ["3723", 3_723_000],
    ["1:02:03", 3_723_000],
    ["02:03", 123_000],
    ["1:x:03", undefined],
  ])("reads the duration %s", (text, ms) => {
    expect(parseItunesDuration(text)).toBe(ms);
  });
});
