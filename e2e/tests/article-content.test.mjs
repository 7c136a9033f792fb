import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createTcpServer } from "node:net";
import { callInPage, waitFor, withApp } from "../lib/app.mjs";
import { listenWhenFree } from "../lib/fake-ai-server.mjs";
import { manualPage, newsPost, png } from "../lib/article-pages.mjs";
import { click, openShelf, sql } from "../lib/ui.mjs";

// A host on loopback that answers the paths in its routes (path -> [type, body]) and
// records every request. `port` 0 takes a free one.
async function host(port, name) {
  const requests = [];
  const routes = new Map();
  const server = createServer((req, res) => {
    requests.push(req.url);
    const route = routes.get(req.url);
    if (route) res.writeHead(200, { "Content-Type": route[0] }).end(route[1]);
    else res.writeHead(404).end();
  });
  await listenWhenFree(server, port);
  return {
    base: `http://${name}:${server.address().port}`,
    routes,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// An https image host with no certificate anyone trusts: it records each TLS handshake that
// reaches it, so a test sees the request made, and closes the connection.
async function tlsHost() {
  const handshakes = [];
  const server = createTcpServer((socket) => {
    socket.once("data", (bytes) => {
      handshakes.push(bytes[0]);
      socket.destroy();
    });
    socket.on("error", () => {});
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    base: `https://127.0.0.1:${server.address().port}`,
    handshakes,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const pathOf = (url) => {
  const u = new URL(url);
  return u.pathname + u.search;
};

// The images the reader shows: their address, whether they loaded, and their width.
const shownImages = `return [...document.querySelectorAll(".article-reader article img")].map((img) =>
  ({ src: img.getAttribute("src"), width: img.complete ? img.naturalWidth : -1 }))`;

const assetFile = (src) => decodeURIComponent(src.slice("asset://localhost/".length));

async function openReader(session, title) {
  await openShelf(session);
  await click(session, "button", `阅读：${title}`);
}

async function closeReader(session) {
  await session.execute(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })); return null;`,
  );
  await session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
}

// Serves each image of a page from the host its address names.
function serveImages(hosts, images) {
  for (const image of images) {
    const host = hosts.find((h) => image.url.startsWith(h.base + "/"));
    host.routes.set(pathOf(image.url), ["image/png", png(image.width, image.width)]);
  }
}

test("an article imported by address has its http images copied at once and its https ones tried; one stored earlier gets them when first shown; the reader shows the copies", async (t) => {
  const cdn = await host(0, "127.0.0.1");
  const site = await host(3001, "localhost");
  const secure = await tlsHost();
  t.after(() => Promise.all([cdn.close(), secure.close(), site.close()]));
  const post = newsPost({ site: site.base, cdn: cdn.base, secure: secure.base });
  const address = `${site.base}/2024/05/herons-return/`;
  site.routes.set(pathOf(address), ["text/html; charset=UTF-8", post.html]);
  const copied = [post.images.cdn, post.images.lazy, post.images.relative];
  serveImages([cdn, site], copied);
  const manual = manualPage({ site: site.base });
  const manualAddress = `${site.base}/manual/latest/installing.html`;
  site.routes.set(pathOf(manualAddress), ["text/html", manual.html]);
  serveImages([site], [manual.images.base, manual.images.up]);

  await withApp(t, async ({ session, dirs }) => {
    const imported = await callInPage(session, "importSources", [
      { type: "path", path: address },
      { type: "path", path: manualAddress },
    ]);
    const [book, manualBook] = imported.value.map((o) => o.book);
    assert.equal(book?.title, "Herons return to the estuary", JSON.stringify(imported));

    // The manual's relative images went through its <base href>, to the versioned folder.
    const manualText = await waitFor(async () => {
      const text = (await callInPage(session, "getContentRawText", manualBook.id)).value;
      return (text.match(/src="asset:/g) ?? []).length === 2 && text;
    }, "the manual's images copied");
    assert.ok(site.requests.includes("/manual/2.0/images/flow-diagram.png"), site.requests.join());
    assert.ok(!site.requests.some((r) => r.startsWith("/manual/latest/images")));
    assert.match(manualText, /href="http:\/\/localhost:3001\/manual\/2\.0\/calibration\.html"/);

    // The import starts the copies itself; nobody has opened the article yet.
    const stored = await waitFor(async () => {
      const text = (await callInPage(session, "getContentRawText", book.id)).value;
      return (text.match(/src="asset:/g) ?? []).length === copied.length && text;
    }, "the images copied after the import");
    for (const image of copied) {
      const host = image.url.startsWith(cdn.base) ? cdn : site;
      assert.ok(host.requests.includes(pathOf(image.url)), `${image.url} was not asked for`);
    }
    // The https image was asked for too; with no trusted certificate it stays remote.
    assert.ok(secure.handshakes.length > 0 && secure.handshakes.every((b) => b === 0x16));
    assert.ok(stored.includes(`src="${post.images.secure.url}"`));

    await openReader(session, book.title);
    const shown = await session.waitFor(
      `const imgs = (() => { ${shownImages} })(); return imgs.length === 4 && imgs.every((i) => i.width !== -1 || i.src.startsWith("https:")) && imgs`,
    );
    assert.deepEqual(
      shown.filter((i) => i.src.startsWith("asset:")).map((i) => i.width),
      copied.map((i) => i.width),
    );
    for (const { src } of shown.filter((i) => i.src.startsWith("asset:"))) {
      const file = assetFile(src);
      assert.ok(file.startsWith(`${dirs.data}/`) && file.includes(`/article_images/${book.id}/`));
      assert.ok(existsSync(file) && readFileSync(file).length > 0, file);
    }
    await closeReader(session);

    // An article stored with remote images and never localised: showing it starts the copy,
    // and the shown image switches to it in place.
    const later = { url: `${cdn.base}/uploads/2024/06/egret.png`, width: 20 };
    serveImages([cdn], [later]);
    await sql(
      session,
      "INSERT INTO books (id, file_path, title, author, format, source_url, created_at) VALUES ('old', 'https://news.example/egret', 'Egret', '', 'article', 'https://news.example/egret', ?)",
      [Date.now()],
    );
    await sql(session, "INSERT INTO content_raw (book_id, raw_text) VALUES ('old', ?)", [
      `<p>An egret was seen on the marsh.</p><p><img src="${later.url}" alt="egret"></p>`,
    ]);
    await callInPage(session, "reloadBooks");
    await openReader(session, "Egret");
    const [egret] = await session.waitFor(
      `const imgs = (() => { ${shownImages} })(); return imgs.length === 1 && imgs[0].src.startsWith("asset:") && imgs[0].width > 0 && imgs`,
    );
    assert.equal(egret.width, later.width);
    assert.ok(cdn.requests.includes(pathOf(later.url)));
    assert.ok(existsSync(assetFile(egret.src)));
    assert.deepEqual(await session.execute(`return window.__autotest_errors`), []);
  });
});
