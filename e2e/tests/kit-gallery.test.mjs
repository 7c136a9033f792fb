// The component kit as WebKitGTK draws it: a development-mode build of the kit gallery is loaded
// into the running app (whose own embedded stylesheet styles it), measured and photographed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { artifacts, repo, screenshot, withApp } from "../lib/app.mjs";
import { Keys } from "../lib/webdriver.mjs";

function buildGallery() {
  const out = mkdtempSync(path.join(tmpdir(), "vantle-kit-gallery-"));
  const web = path.join(repo, "web");
  const vite = path.join(web, "node_modules/vite/bin/vite.js");
  const r = spawnSync(
    process.execPath,
    [
      vite,
      "build",
      "--mode",
      "development",
      "--outDir",
      out,
      "--emptyOutDir",
      "--logLevel",
      "error",
    ],
    {
      cwd: web,
      encoding: "utf8",
      timeout: 120000,
    },
  );
  assert.equal(r.status, 0, r.stderr);
  const html = readFileSync(path.join(out, "kit-gallery.html"), "utf8");
  const script = html.match(/<script type="module"[^>]*src="\/([^"]+)"/)[1];
  const code = readFileSync(path.join(out, script), "utf8");
  rmSync(out, { recursive: true, force: true });
  return code;
}

const gapWidth = "document.querySelector('[data-slot=sidebar-gap]').getBoundingClientRect().width";

test("the kit gallery renders with the app's stylesheet", async (t) => {
  const code = buildGallery();
  await withApp(t, async ({ session }) => {
    await session.waitFor("return document.readyState === 'complete'");
    // The embedded (production) build carries no gallery.
    const status = await session.executeAsync(
      "const done = arguments[0]; fetch('/kit-gallery.html').then((r) => done(r.status), (e) => done(String(e)));",
    );
    assert.equal(status, 404);
    // The gallery takes the app's place: a frame over the whole window with the app's
    // stylesheet and a fresh root, its script a module from a blob. The app's page itself
    // runs no blob: script, so the frame's document is one of those that may.
    const loaded = await session.executeAsync(
      `const [code, done] = arguments;
       const sheets = [...document.querySelectorAll('link[rel="stylesheet"]')]
         .map((l) => '<link rel="stylesheet" href="' + l.href + '">').join("");
       const script = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
       const page = '<!doctype html><html lang="zh-CN"><head><meta charset="utf-8">' + sheets +
         '</head><body><div id="root"></div><script type="module" src="' + script + '"></script></body></html>';
       window.__vantle_e2e.frameDocumentUrl(page).then(({ url }) => {
         const frame = document.createElement("iframe");
         frame.id = "gallery";
         frame.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;border:0;z-index:2147483647";
         frame.onload = () => {
           frame.contentWindow.__galleryErrors = [];
           frame.contentWindow.addEventListener("error", (e) => frame.contentWindow.__galleryErrors.push(String(e.message)));
           frame.focus();
           done(true);
         };
         frame.src = url;
         document.body.append(frame);
       }, (e) => done(String(e)));`,
      code,
    );
    assert.equal(loaded, true);
    await session.switchToFrame(await session.findElement("#gallery"));
    await session.waitFor(
      "return !!document.querySelector('[data-gallery=Button] [data-slot=button]')",
    );

    const looks = await session.execute(`
      const style = (el) => getComputedStyle(el);
      // The build writes oklch() tokens as hex and lab(): compare the colours as painted.
      const ctx = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
      const painted = (color) => {
        ctx.clearRect(0, 0, 1, 1);
        ctx.fillStyle = color;
        ctx.fillRect(0, 0, 1, 1);
        return Array.from(ctx.getImageData(0, 0, 1, 1).data);
      };
      const sameColor = (a, b) => painted(a).every((v, i) => Math.abs(v - painted(b)[i]) <= 1);
      const primary = document.querySelector("[data-gallery=Button] [data-slot=button][data-variant=default]");
      const outlineSm = document.querySelector("[data-gallery=Button] [data-slot=button][data-size=sm]");
      const body = document.querySelector("[data-gallery=book-xs]").firstElementChild.firstElementChild;
      const card = document.querySelector("[data-slot=card]");
      const sidebar = document.querySelector("[data-slot=sidebar-inner]");
      return {
        primaryBackground: style(primary).backgroundColor,
        primaryHeight: primary.getBoundingClientRect().height,
        primaryRadius: style(primary).borderTopLeftRadius,
        smallHeight: outlineSm.getBoundingClientRect().height,
        smallFont: style(outlineSm).fontSize,
        book: [body.offsetWidth, body.offsetHeight],
        cardRadius: style(card).borderTopLeftRadius,
        sidebarIsToken: sameColor(style(sidebar).backgroundColor, "oklch(0.985 0 0)"),
        bodyIsToken: sameColor(style(document.body).color, "oklch(0.145 0 0)"),
      };
    `);
    assert.deepEqual(looks, {
      primaryBackground: "rgb(52, 87, 213)",
      primaryHeight: 32,
      primaryRadius: "10px",
      smallHeight: 28,
      smallFont: "12.8px",
      book: [144, 192],
      cardRadius: "14px",
      sidebarIsToken: true,
      bodyIsToken: true,
    });

    // The picture once the toast has slid in.
    await session.waitFor("return !!document.querySelector('[data-sonner-toast]')");
    await new Promise((r) => setTimeout(r, 600));
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(path.join(artifacts, "kit-gallery.png"), await screenshot(session));

    // The shortcut collapses the sidebar to its icon strip (3rem) and brings it back.
    assert.equal(await session.execute(`return ${gapWidth}`), 256);
    await session.pressKeys(Keys.control, "b");
    await session.waitFor(`return ${gapWidth} === 48`);
    await session.pressKeys(Keys.control, "b");
    await session.waitFor(`return ${gapWidth} === 256`);

    assert.deepEqual(await session.execute("return window.__galleryErrors"), []);
  });
});
