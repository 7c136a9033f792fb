import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { callInPage, startApp, withApp } from "../lib/app.mjs";

// A 2 × 2 opaque PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);

function ffmpeg(...args) {
  const r = spawnSync("ffmpeg", ["-nostdin", "-y", "-loglevel", "error", ...args], {
    encoding: "utf8",
  });
  assert.equal(r.status, 0, r.stderr);
}

test("readFile returns a large file's exact bytes and refuses paths outside the scope", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const big = path.join(dirs.home, "books", "big.bin");
    mkdirSync(path.dirname(big), { recursive: true });
    const bytes = randomBytes(50 * 1024 * 1024);
    writeFileSync(big, bytes);
    const digest = await session.executeAsync(
      `const [p, done] = arguments;
       window.__vantle_e2e.readFile(p).then(async (b) => {
         const h = new Uint8Array(await crypto.subtle.digest("SHA-256", b));
         done({ length: b.length, isBytes: b instanceof Uint8Array, sha: Array.from(h, (x) => x.toString(16).padStart(2, "0")).join("") });
       }, (e) => done({ error: String(e) }));`,
      big,
    );
    assert.deepEqual(digest, {
      length: bytes.length,
      isBytes: true,
      sha: createHash("sha256").update(bytes).digest("hex"),
    });
    // The direct read is the page library's alone: called without the key it holds, it reads nothing.
    const seen = await session.executeAsync(
      `const [p, done] = arguments;
       window.__VANTLE_READ_FILE__("", p).then((b) => done("read " + b.length), (e) => done(String(e)));`,
      big,
    );
    assert.equal(seen, "not the application's top document");

    // A link inside the home folder to a file outside it, and ".." out of the home folder.
    const outsideDir = mkdtempSync(path.join(tmpdir(), "vantle-outside-"));
    try {
      const secret = path.join(outsideDir, "secret.txt");
      writeFileSync(secret, "secret");
      symlinkSync(secret, path.join(dirs.home, "link.txt"));
      for (const p of [
        secret,
        path.join(dirs.home, "link.txt"),
        `${dirs.home}/../../${path.relative("/", secret)}`,
        "relative.txt",
      ]) {
        const r = await callInPage(session, "readFile", p);
        assert.equal(r.ok, false, p);
      }
      const r = await callInPage(session, "readFile", secret);
      assert.match(r.error, /outside the allowed scope/);
      assert.match(
        (await callInPage(session, "readFile", path.join(dirs.home, "none.txt"))).error,
        /No such file/,
      );
      const w = await callInPage(session, "writeTextFile", path.join(outsideDir, "new.txt"), "x");
      assert.equal(w.ok, false);
      assert.equal(spawnSync("ls", [outsideDir], { encoding: "utf8" }).stdout.trim(), "secret.txt");
      // Operations that are not granted do not exist for the page.
      const removed = await callInPage(session, "invoke", "plugin:fs|remove", {
        path: path.join(dirs.home, "books", "big.bin"),
      });
      assert.equal(removed.ok, false);
    } finally {
      rmSync(outsideDir, { recursive: true, force: true });
    }
  });
});

// Loads an image through the asset protocol; resolves with its natural width or "error".
const loadImage = `const [src, done] = arguments;
  const img = new Image();
  img.onload = () => done(img.naturalWidth);
  img.onerror = () => done("error");
  img.src = src;`;

test("a FIFO in the scope is refused on every route while the window keeps answering, and so is a path with NUL", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const images = path.join(dirs.data, "app.vantle.Vantle", "article_images");
    mkdirSync(images, { recursive: true });
    const pipe = path.join(dirs.home, "pipe.txt");
    const assetPipe = path.join(images, "pipe.png");
    for (const p of [pipe, assetPipe]) assert.equal(spawnSync("mkfifo", [p]).status, 0);
    // The direct read, the IPC read and the asset protocol; an open that waited for a
    // writer would stall the page (and, on the main thread, the whole window).
    assert.match((await callInPage(session, "readFile", pipe)).error, /not a regular file/);
    const viaIpc = await callInPage(session, "invoke", "plugin:fs|read_file", { path: pipe });
    assert.match(viaIpc.error, /not a regular file/);
    const assetSrc = await session.execute(
      "return window.__vantle_e2e.convertFileSrc(arguments[0])",
      assetPipe,
    );
    assert.equal(await session.executeAsync(loadImage, assetSrc), "error");
    assert.equal(await session.execute("return document.readyState"), "complete");

    writeFileSync(path.join(dirs.home, "a"), "the file before the NUL");
    const cut = `${path.join(dirs.home, "a")}\0.txt`;
    for (const call of [
      ["readFile", cut],
      ["invoke", "plugin:fs|read_file", { path: cut }],
    ])
      assert.deepEqual(await callInPage(session, ...call), {
        ok: false,
        error: "invalid path: contains a NUL byte",
      });
  });
});

test("an image of the asset scope shows through the asset protocol; others and links out do not", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const images = path.join(dirs.data, "app.vantle.Vantle", "article_images");
    mkdirSync(images, { recursive: true });
    writeFileSync(path.join(images, "a b#1.png"), PNG);
    writeFileSync(path.join(dirs.home, "other.png"), PNG);
    symlinkSync(path.join(dirs.home, "other.png"), path.join(images, "link.png"));
    const src = (p) =>
      session.execute("return window.__vantle_e2e.convertFileSrc(arguments[0])", p);
    assert.match(await src(path.join(images, "a b#1.png")), /^asset:\/\/localhost\//);
    assert.equal(
      await session.executeAsync(loadImage, await src(path.join(images, "a b#1.png"))),
      2,
    );
    assert.equal(
      await session.executeAsync(loadImage, await src(path.join(dirs.home, "other.png"))),
      "error",
    );
    assert.equal(
      await session.executeAsync(loadImage, await src(path.join(images, "link.png"))),
      "error",
    );
    assert.equal(
      await session.executeAsync(loadImage, await src(`${images}/../../../home/other.png`)),
      "error",
    );
  });
});

// Plays a media element muted (autoplay rules allow that), seeks to 1.5 s and reports.
const playMedia = `const [tag, src, done] = arguments;
  const el = document.createElement(tag);
  el.muted = true;
  const log = [];
  const finish = (r) => { el.remove(); done(r); };
  el.addEventListener("error", () => finish({ error: el.error && el.error.code, log }));
  el.addEventListener("loadedmetadata", () => { log.push("metadata"); el.currentTime = 1.5; }, { once: true });
  el.addEventListener("seeked", () => {
    log.push("seeked");
    const at = el.currentTime;
    el.play().then(() => {
      const tick = () => el.currentTime > at + 0.2 ? finish({ log, duration: Math.round(el.duration), from: at, now: el.currentTime }) : setTimeout(tick, 50);
      tick();
    }, (e) => finish({ error: String(e), log }));
  }, { once: true });
  setTimeout(() => finish({ error: "timeout", log }), 15000);
  el.src = src;
  document.body.appendChild(el);`;

test("picked audio and video play and seek from the media address, also after a restart", async () => {
  const root = mkdtempSync(path.join(tmpdir(), "vantle-e2e-media-"));
  const media = path.join(root, "home", "media files");
  mkdirSync(media, { recursive: true });
  const wav = path.join(media, "tone [1].wav");
  const mp4 = path.join(media, "clip.mp4");
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-ac", "1", "-ar", "16000", wav);
  ffmpeg(
    "-f",
    "lavfi",
    "-i",
    "testsrc=duration=4:size=160x120:rate=10",
    "-f",
    "lavfi",
    "-i",
    "sine=duration=4",
    "-c:v",
    "libx264",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    mp4,
  );
  const scopeFile = path.join(root, "data", "app.vantle.Vantle", "persisted-scope.json");
  try {
    let app = await startApp({ home: root });
    try {
      const src = (p) =>
        app.session.execute("return window.__vantle_e2e.convertFileSrc(arguments[0])", p);
      const wavUrl = await src(wav);
      assert.match(wavUrl, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\//);
      // Not picked yet: outside the asset scope.
      assert.ok((await app.session.executeAsync(playMedia, "audio", wavUrl)).error);

      assert.ok((await callInPage(app.session, "dialogRespond", [wav, mp4])).ok);
      const picked = await callInPage(app.session, "openDialog", {
        multiple: true,
        filters: [{ name: "Media", extensions: ["wav", "mp4"] }],
      });
      assert.deepEqual(picked, { ok: true, value: [wav, mp4] });

      const audio = await app.session.executeAsync(playMedia, "audio", wavUrl);
      assert.deepEqual(audio.log, ["metadata", "seeked"], JSON.stringify(audio));
      assert.equal(audio.duration, 4);
      assert.ok(audio.from >= 1.4 && audio.now > audio.from, JSON.stringify(audio));
      const video = await app.session.executeAsync(playMedia, "video", await src(mp4));
      assert.deepEqual(video.log, ["metadata", "seeked"], JSON.stringify(video));

      // The media address answers byte ranges, and nothing without its token.
      const range = await fetch(wavUrl, { headers: { Range: "bytes=8-15" } });
      assert.equal(range.status, 206);
      assert.equal(
        range.headers.get("content-range"),
        `bytes 8-15/${(await import("node:fs")).statSync(wav).size}`,
      );
      assert.equal(Buffer.from(await range.arrayBuffer()).toString("latin1"), "WAVEfmt ");
      const noToken = new URL(wavUrl);
      noToken.pathname = noToken.pathname.replace(
        /^\/[0-9a-f]{32}\//,
        "/0123456789abcdef0123456789abcdef/",
      );
      assert.equal((await fetch(noToken)).status, 404);
    } finally {
      await app.stop({ keep: true });
    }

    app = await startApp({ home: root });
    try {
      const src = await app.session.execute(
        "return window.__vantle_e2e.convertFileSrc(arguments[0])",
        wav,
      );
      const again = await app.session.executeAsync(playMedia, "audio", src);
      assert.deepEqual(again.log, ["metadata", "seeked"], JSON.stringify(again));
    } finally {
      await app.stop({ keep: true });
    }

    // A damaged scope file is reported and ignored: the app starts with the configured scopes.
    writeFileSync(scopeFile, "{not json");
    app = await startApp({ home: root });
    try {
      const src = await app.session.execute(
        "return window.__vantle_e2e.convertFileSrc(arguments[0])",
        wav,
      );
      assert.ok((await app.session.executeAsync(playMedia, "audio", src)).error);
      assert.match(app.output.join(""), /\[scope\] ignoring the stored file scopes/);
    } finally {
      await app.stop({ keep: true });
    }
  } finally {
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
