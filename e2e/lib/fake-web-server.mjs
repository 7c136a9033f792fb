// A fake of the web sources imports read: article pages (with images and noise to strip, in
// legacy encodings declared or not), the microblog-to-JSON service, podcast episode pages and
// feeds, each with its error cases, the episodes' audio, files that are no pages, and an
// address that accepts the connection and never answers.
// Used by the end-to-end tests on port 3001 and by the front end's unit tests on a free port.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { manualPage } from "./article-pages.mjs";
import { listenWhenFree } from "./fake-ai-server.mjs";

// A few bytes that stand in for an MP3 file; the speech service is given the address only.
export const EPISODE_AUDIO = Buffer.from("ID3\u0004\u0000 fake mpeg frames for a podcast episode");

const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0xff, 0xd9]);

function articlePage(base) {
  return `<!doctype html><html lang="en-US"><head><meta charset="utf-8">
<title>Tide Pools | Coast Weekly</title>
<meta property="og:title" content="Tide Pools at Dawn">
<meta property="og:image" content="${base}/cover.jpg">
<meta name="author" content="Mara Quinn">
<script>window.tracking = true;</script>
<style>body { color: red }</style>
</head><body>
<nav class="site-nav"><a href="/">Home</a> <a href="/subscribe">Subscribe</a></nav>
<article>
<h1>Tide Pools at Dawn</h1>
<p class="byline">By Mara Quinn</p>
<p>The tide pools at the north end of the beach fill with anemones, crabs and small fish every morning, and the light at dawn makes them easy to see from the rocks above the water line.</p>
<p onclick="alert(1)">Visitors should walk slowly on the wet stone, keep their hands out of the pools and leave every shell where they found it, because the creatures living there depend on them.</p>
<p><img src="/images/pool.jpg" alt="A pool" onerror="alert(2)"> The best time to visit is an hour before low tide, when the water is calm and the pools are still full enough to hold their inhabitants.</p>
<p><a href="javascript:alert(3)">a hostile link</a> and a <a href="/guide">guide to the coast</a> for the rest of the season.</p>
<script>document.body.innerHTML = "";</script>
<iframe src="https://ads.example/frame"></iframe>
</article>
<footer>© Coast Weekly</footer>
</body></html>`;
}

// A page whose article sits under the given <base href>.
const basePage = (href) =>
  `<!doctype html><html><head><base href="${href}"><title>Based</title></head><body><article><h1>Based</h1>
<p>Three paragraphs of text make this an article worth extracting, with a picture below and a link to the next page.</p>
<p><img src="pic.png" alt="pic"> <a href="next.html">next</a></p>
<p>The rest of the page says nothing more, but it says it at some length so the extraction keeps it.</p></article></body></html>`;

const PAGES = {
  "/based/absolute": basePage("https://cdn.example/assets/"),
  "/based/script": basePage("javascript:alert(1)//"),
  "/based/empty": basePage(""),
  "/empty": "<!doctype html><html><head></head><body></body></html>",
  "/og-title-only":
    '<!doctype html><html><head><meta property="og:title" content="Only A Title"></head><body></body></html>',
  "/og-description-only":
    '<!doctype html><html><head><meta property="og:description" content="Only a description."></head><body></body></html>',
};

const PARAGRAPHS = path.resolve(import.meta.dirname, "../../tests/fixtures/encodings");

// An article of translators' own paragraphs (tests/fixtures/encodings), titled by its first
// words. /encoded/{name}/{encoding} serves it as iconv writes it in that encoding, naming
// the encoding in a <meta> with ?declare=meta, in the Content-Type with ?declare=header,
// else nowhere.
export function paragraphArticle(name) {
  const text = readFileSync(path.join(PARAGRAPHS, `${name}.txt`), "utf8").trim();
  const paragraphs = text.split("\n\n").map((p) => p.trim());
  const title = [...paragraphs[0]].slice(0, 24).join("").trim();
  const escape = (t) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  const page = (meta) =>
    `<!doctype html><html><head>${meta}<title>${escape(title)}</title></head><body><article><h1>${escape(title)}</h1>\n${paragraphs
      .map((p) => `<p>${escape(p)}</p>`)
      .join("\n")}</article></body></html>`;
  return { title, paragraphs, page };
}

// A zip archive's first bytes, and a PNG's.
const ZIP = Buffer.concat([
  Buffer.from("PK\x03\x04\x14\x00\x00\x00\x08\x00", "latin1"),
  randomBytes(512),
]);
const PNG = Buffer.from("89504e470d0a1a0a0000000d4948445200000001000000010806000000", "hex");

function tweet(text, extra = {}) {
  return {
    code: 200,
    tweet: {
      author: { name: "Nia", screen_name: "nia", avatar_url: "" },
      text,
      lang: "en",
      media: { photos: [{ url: "" }] },
      ...extra,
    },
  };
}

function nextData(episode) {
  return `<script id="__NEXT_DATA__" type="application/json">${JSON.stringify({ props: { pageProps: { episode } } })}</script>`;
}

function feed(base) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel>
<title>Harbour Talk</title><itunes:image href="${base}/show.jpg"/>
<item><title> Episode One </title><link>${base}/show/ep1/</link><enclosure url="${base}/files/ep1.mp3" type="audio/mpeg"/><itunes:duration>1:02:03</itunes:duration></item>
<item><title>Episode Two</title><link>${base}/show/ep2</link><enclosure url="${base}/files/ep2.mp3" type="audio/mpeg"/><itunes:duration>1:x:03</itunes:duration></item>
<item><title>No Audio</title><link>${base}/show/ep3</link></item>
</channel></rss>`;
}

// `host` names the server in the addresses its pages hold (the app may fetch only localhost:3001).
export async function startFakeWebServer({ port = 0, host = "127.0.0.1" } = {}) {
  const requests = [];
  let base = "";
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, base);
    requests.push({
      method: req.method,
      path: url.pathname,
      userAgent: req.headers["user-agent"] ?? "",
    });
    const send = (status, type, body) => {
      res.writeHead(status, { "Content-Type": type });
      res.end(body);
    };
    const html = (body) => send(200, "text/html; charset=utf-8", body);
    const json = (status, value) => send(status, "application/json", JSON.stringify(value));
    const p = url.pathname.startsWith("/show/ep") ? url.pathname.replace(/\/$/, "") : url.pathname;

    if (p === "/article") return html(articlePage(base));
    if (p === "/manual/latest/installing.html") return html(manualPage({ site: base }).html);
    if (PAGES[p]) return html(PAGES[p]);
    if (p.endsWith(".jpg")) return send(200, "image/jpeg", JPEG);

    // Files that are no pages, and a server that takes the request and never answers.
    if (p === "/random") return send(200, "text/html", randomBytes(2048));
    if (p === "/download") return send(200, "application/octet-stream", randomBytes(2048));
    if (p === "/photo.png") return send(200, "image/png", PNG);
    if (p === "/archive.zip") return send(200, "application/zip", ZIP);
    if (p === "/hang") return;
    const encoded = /^\/encoded\/([\w-]+)\/([\w-]+)$/.exec(p);
    if (encoded) {
      const [, name, encoding] = encoded;
      const declare = url.searchParams.get("declare");
      const page = paragraphArticle(name).page(
        declare === "meta" ? `<meta charset="${encoding}">` : "",
      );
      const type = declare === "header" ? `text/html; charset=${encoding}` : "text/html";
      return send(
        200,
        type,
        execFileSync("iconv", ["-f", "UTF-8", "-t", encoding], { input: page }),
      );
    }

    // The microblog-to-JSON service.
    if (p === "/nia/status/1")
      return json(200, tweet("first line <b>\n\n  second line & more  \n"));
    if (p === "/nia/status/2")
      return json(
        200,
        tweet("ignored", {
          article: {
            title: "",
            preview_text: "A preview",
            content: {
              blocks: [
                { type: "header-two", text: "Heading" },
                { type: "unordered-list-item", text: "one" },
                { type: "unordered-list-item", text: " " },
                { type: "unordered-list-item", text: "two & <three>" },
                { type: "atomic", text: "skipped" },
                { type: "code-block", text: "let x = 1;" },
                { type: "unstyled", text: "a < b and <img src=x onerror=alert(1)> & c" },
              ],
            },
          },
        }),
      );
    if (p === "/nia/status/404") return json(200, { code: 404, message: "NOT_FOUND" });
    if (p === "/nia/status/405") return json(200, { code: 200 });
    if (p === "/nia/status/500") return send(500, "text/plain", "boom");

    // Podcast episode pages with their data inline.
    if (p === "/episode/abc")
      return html(
        `<html><head><meta property="og:title" content="Og Title"></head><body>${nextData({
          title: "Slow Mornings",
          enclosure: { url: `${base}/files/abc.mp3?t=1` },
          podcast: { title: "Pod" },
          duration: 1800,
          image: { picUrl: `${base}/abc.jpg` },
          payType: "FREE",
          isPrivateMedia: false,
        })}</body></html>`,
      );
    if (p === "/episode/paid")
      return html(
        `<html><body>${nextData({ title: "Paid", payType: "PAY_EPISODE", enclosure: { url: `${base}/files/x.mp3` } })}</body></html>`,
      );
    if (p === "/episode/meta")
      return html(
        `<html><head><meta property="og:audio" content="${base}/files/meta.mp3"><meta content="${base}/wrong.jpg" property="og:image"></head><body></body></html>`,
      );
    if (p === "/episode/none") return html("<html><body>no data</body></html>");
    // Free episodes whose audio is the named file below.
    const audioPage = /^\/episode\/(tide|second|gone|cut|flaky)$/.exec(p);
    if (audioPage)
      return html(
        `<html><body>${nextData({
          title: `Episode ${audioPage[1]}`,
          enclosure: { url: `${base}/files/${audioPage[1]}.mp3?t=1` },
          podcast: { title: "Harbour Talk" },
          payType: "FREE",
        })}</body></html>`,
      );

    // Episode audio: addresses that redirect to the file, as podcast hosts' do.
    const audio = /^\/files\/(\w+)\.mp3$/.exec(p);
    if (audio && audio[1] !== "gone") {
      res.writeHead(302, { Location: `/media/${audio[1]}.mp3` });
      return res.end();
    }
    if (p === "/media/cut.mp3") {
      // The connection drops half-way through the announced length.
      res.writeHead(200, { "Content-Type": "audio/mpeg", "Content-Length": "100000" });
      res.write(Buffer.alloc(50000, 1));
      return setTimeout(() => res.destroy(), 50);
    }
    if (p.startsWith("/media/") && p.endsWith(".mp3"))
      return send(200, "audio/mpeg", EPISODE_AUDIO);

    // Feed-based podcasts.
    if (p === "/show/ep2" || p === "/show/ep3" || p === "/show/ep9")
      return html(
        '<html><head><link rel="alternate" type="application/rss+xml" href="/show/rss"></head><body></body></html>',
      );
    if (p === "/show/rss") return send(200, "application/rss+xml", feed(base));
    if (p === "/bad/rss") return send(200, "application/rss+xml", "<rss><channel><item></channel>");
    if (p === "/empty/feed/")
      return send(200, "application/rss+xml", "<rss><channel><title>E</title></channel></rss>");
    if (p === "/gone/rss") return send(404, "text/plain", "gone");

    send(404, "text/plain", "not found");
  });
  await listenWhenFree(server, port);
  const address = server.address();
  base = `http://${host}:${address.port}`;
  return {
    port: address.port,
    base,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
