// The image localiser against the real bridge and native downloads from a fake image host
// on loopback: the stored article rewritten to asset addresses, failures left remote, one
// run per book, and a capture stored meanwhile kept.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import path from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { convertFileSrc } from "@/lib/shell";
import { getContentRawText, updateArticleRawText } from "@/library/library-repository";
import { harness } from "../../../test/harness";
import { emptyLibrary, insertBook, insertRow } from "../../../test/library-db";
import { articleImageFileName, localizeArticleImages } from "./article-images";

const PNG = Buffer.from("\x89PNG\r\n\x1a\n fake", "binary");
const SVG = `<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>`;

let server: Server;
let base = "";
const seen: IncomingMessage[] = [];
// A request parks here until the test lets it answer.
let hold: Promise<void> = Promise.resolve();

beforeAll(async () => {
  server = createServer((req, res) => {
    seen.push(req);
    void hold.then(() => {
      if (req.url === "/cat.png") res.writeHead(200, { "Content-Type": "image/png" }).end(PNG);
      else if (req.url === "/logo")
        res.writeHead(200, { "Content-Type": "image/svg+xml" }).end(SVG);
      else res.writeHead(404).end("missing");
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

beforeEach(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "info").mockImplementation(() => {});
  seen.length = 0;
  hold = Promise.resolve();
  await emptyLibrary();
});

async function article(id: string, html: string): Promise<void> {
  await insertBook(id, { format: "article", file_path: "" });
  await insertRow("content_raw", { book_id: id, raw_text: html });
}

// The asset address of a stored image whose address ends in ".png".
const stored = (bookId: string, url: string) =>
  convertFileSrc(
    path.join(harness().dirs.data, "article_images", bookId, articleImageFileName(url)),
  );

describe("localizeArticleImages", () => {
  it("stores each distinct image once, rewrites every use and leaves failures remote", async () => {
    const cat = `${base}/cat.png`;
    const html =
      `<p>a</p><img src="${cat}"><figure><img src=" ${cat.replace("http", "HTTP")} " alt="x"></figure>` +
      `<img src="${cat}"><img src="${base}/gone.png"><img src="${base}/logo"><img src="data:image/png;base64,AA">`;
    await article("b1", html);

    expect(await localizeArticleImages("b1", "https://site.example/post")).toBe(3);

    const doc = new DOMParser().parseFromString(await getContentRawText("b1"), "text/html");
    const srcs = Array.from(doc.querySelectorAll("img")).map((img) => img.getAttribute("src"));
    const logo = convertFileSrc(
      path.join(
        harness().dirs.data,
        "article_images",
        "b1",
        `${articleImageFileName(`${base}/logo`)}.svg`,
      ),
    );
    // The upper-case spelling is another address, fetched from its trimmed form.
    const upper = `${cat.replace("http", "HTTP")}`;
    expect(srcs).toEqual([
      stored("b1", cat),
      stored("b1", upper),
      stored("b1", cat),
      `${base}/gone.png`,
      logo,
      "data:image/png;base64,AA",
    ]);
    expect(seen.map((r) => r.url)).toEqual(["/cat.png", "/cat.png", "/gone.png", "/logo"]);
    expect(seen[0]!.headers.referer).toBe("https://site.example/post");
    expect(console.info).toHaveBeenCalledWith("[articleImage] 本地化完成：3/4 张（book b1）");

    // A second run finds the copies and tries only the image that still fails.
    seen.length = 0;
    expect(await localizeArticleImages("b1")).toBe(0);
    expect(seen.map((r) => r.url)).toEqual(["/gone.png"]);
  });

  it("keeps the stored article byte for byte when no image can be fetched", async () => {
    const html = `<P>x</P><img  src='${base}/gone.png'><br>`;
    await article("b2", html);
    expect(await localizeArticleImages("b2")).toBe(0);
    expect(await getContentRawText("b2")).toBe(html);
    expect(console.warn).toHaveBeenCalledWith(
      "[articleImage] 图片下载失败，保留外链:",
      `${base}/gone.png`,
      "下载图片失败：HTTP 404",
    );
  });

  it("runs once per book and keeps a capture stored while the images download", async () => {
    let release!: () => void;
    hold = new Promise<void>((resolve) => (release = resolve));
    await article("b3", `<p>old</p><img src="${base}/cat.png">`);

    const run = localizeArticleImages("b3");
    await vi.waitFor(() => expect(seen).toHaveLength(1), { timeout: 10_000 });
    expect(await localizeArticleImages("b3")).toBe(0);
    await updateArticleRawText("b3", `<p>new</p><img src="${base}/cat.png"><p>more</p>`);
    release();

    expect(await run).toBe(1);
    expect(await getContentRawText("b3")).toBe(
      `<p>new</p><img src="${stored("b3", `${base}/cat.png`)}"><p>more</p>`,
    );
  });

  it("does nothing for an empty id, a missing book or an article without remote images", async () => {
    await article("b4", `<p>no images</p>`);
    expect(await localizeArticleImages("")).toBe(0);
    expect(await localizeArticleImages("nope")).toBe(0);
    expect(await localizeArticleImages("b4")).toBe(0);
    expect(seen).toHaveLength(0);
  });
});
