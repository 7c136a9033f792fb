import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { callInPage, timesRefused, waitFor, withApp } from "../lib/app.mjs";

// A 2 × 2 opaque PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);

// An image host on loopback; an SVG whose script and handler report back to it if they run.
async function imageHost() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === "/cat.png") res.writeHead(200, { "Content-Type": "image/png" }).end(PNG);
    else if (req.url === "/evil")
      res
        .writeHead(200, { "Content-Type": "image/svg+xml" })
        .end(
          `<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4" onload="fetch('${base}/ran-onload')">` +
            `<script>fetch("${base}/ran-script");parent.postMessage("svg-script-ran","*")</script>` +
            `<rect width="4" height="4" fill="red"/></svg>`,
        );
    else res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

test("an article's remote images become local files shown through the asset protocol; a stored SVG's script never runs", async (t) => {
  const host = await imageHost();
  t.after(host.close);
  await withApp(t, async (app) => {
    const { session, dirs } = app;
    const html = `<p>x</p><img src="${host.base}/cat.png"><img src="${host.base}/evil"><img src="${host.base}/gone.png">`;
    const stored = await session.executeAsync(
      `const [html, done] = arguments;
       window.__vantle_e2e.getDatabase().then(async (db) => {
         await db.execute("INSERT INTO books (id, file_path, title, format, created_at) VALUES ('a1', '', 'A', 'article', 1)");
         await db.execute("INSERT INTO content_raw (book_id, raw_text) VALUES ('a1', ?)", [html]);
         done(true);
       }, (e) => done(String(e)));`,
      html,
    );
    assert.equal(stored, true);

    const localized = await callInPage(
      session,
      "localizeArticleImages",
      "a1",
      "https://site.example/p",
    );
    assert.deepEqual(localized, { ok: true, value: 2 });
    const text = (await callInPage(session, "getContentRawText", "a1")).value;
    const srcs = [...text.matchAll(/src="([^"]*)"/g)].map((m) => m[1]);
    assert.equal(srcs[2], `${host.base}/gone.png`);
    const files = srcs.slice(0, 2).map((src) => {
      assert.match(src, /^asset:\/\/localhost\//);
      return decodeURIComponent(src.slice("asset://localhost/".length));
    });
    assert.match(files[0], /\/article_images\/a1\/[0-9a-f]{16}\.png$/);
    assert.match(files[1], /\/article_images\/a1\/[0-9a-f]{16}\.svg$/);
    assert.ok(files.every((f) => f.startsWith(dirs.data) && existsSync(f)));
    assert.deepEqual(readFileSync(files[0]), PNG);

    // The page shows both copies as pictures. The SVG asked for as a document of its own
    // (in a frame) never runs its script or handler: the page refuses such a frame, and
    // the file is served under a sandboxing policy besides.
    const shown = await session.executeAsync(
      `const [srcs, done] = arguments;
       const messages = [];
       window.addEventListener("message", (e) => messages.push(String(e.data)));
       const load = (src) => new Promise((resolve) => {
         const img = new Image();
         img.onload = () => resolve(img.naturalWidth);
         img.onerror = () => resolve(-1);
         img.src = src;
       });
       window.__svgMessages = messages;
       Promise.all(srcs.map(load)).then((widths) => {
         const frame = document.createElement("iframe");
         frame.src = srcs[1];
         document.body.appendChild(frame);
         done({ widths, frame: frame.src });
       });`,
      srcs.slice(0, 2),
    );
    assert.deepEqual(shown.widths, [2, 4]);
    await waitFor(() => timesRefused(app, shown.frame) > 0, "the refusal of the picture's frame");
    assert.deepEqual(await session.execute("return window.__svgMessages"), []);
    assert.ok(!host.requests.some((r) => r.startsWith("/ran")), host.requests.join(" "));
  });
});
