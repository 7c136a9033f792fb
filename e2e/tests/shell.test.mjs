import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { artifacts, repo, withApp } from "../lib/app.mjs";

test("one window whose title follows the page", async (t) => {
  await withApp(t, async ({ session }) => {
    await session.waitFor("return document.readyState === 'complete'");
    assert.equal(await session.title(), "岫窗");
    assert.equal(await session.url(), "vantle://localhost/index.html");
    const windows = await session.request("GET", "/window/handles");
    assert.equal(windows.length, 1);
    // The page rendered into the root element.
    await session.waitFor("return document.getElementById('root').childElementCount > 0");
    const win = spawnSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" }).stdout;
    assert.match(win, /"岫窗"/);
  });
});

test("a failing test leaves a screenshot of the idle page", async () => {
  const name = "screenshot-probe";
  const picture = path.join(artifacts, `${name}.png`);
  rmSync(picture, { force: true });
  await assert.rejects(
    withApp({ name }, async ({ session }) => {
      await session.waitFor("return document.getElementById('root').childElementCount > 0");
      // Nothing moves on the page any more.
      await new Promise((r) => setTimeout(r, 1000));
      throw new Error("planned failure");
    }),
    /planned failure/,
  );
  // The driver answers a screenshot only after a repaint; an idle page gave none in its 30 s.
  const png = readFileSync(picture);
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1280, 900]);
  rmSync(picture);
  rmSync(path.join(artifacts, `${name}.log`), { force: true });
});

test("the policy refuses a remote fetch made directly by the page", async (t) => {
  await withApp(t, async ({ session }) => {
    const result = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const seen = [];
      document.addEventListener("securitypolicyviolation", (e) => seen.push(e.effectiveDirective));
      fetch("https://remote.invalid/x").then(() => done({ fetched: true, seen }), () => setTimeout(() => done({ fetched: false, seen }), 100));
    `);
    assert.equal(result.fetched, false);
    assert.deepEqual(result.seen, ["connect-src"]);
  });
});

test("an unknown embedded path answers 404 and known ones their exact type", async (t) => {
  await withApp(t, async ({ session }) => {
    const result = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      Promise.all(["/nope", "/index.html", "/logo.svg"].map((p) => fetch(p).then((r) => [p, r.status, r.headers.get("Content-Type"), r.headers.get("Content-Security-Policy")])))
        .then(done, (e) => done(String(e)));
    `);
    assert.deepEqual(result[0].slice(0, 2), ["/nope", 404]);
    assert.deepEqual(result[1].slice(0, 3), ["/index.html", 200, "text/html; charset=utf-8"]);
    assert.match(result[1][3], /default-src 'self'/);
    assert.doesNotMatch(result[1][3], /localhost:1420/);
    assert.deepEqual(result[2].slice(0, 3), ["/logo.svg", 200, "image/svg+xml"]);
  });
});

test("a malformed configuration pattern ends start-up with status 101", () => {
  const program = path.join(repo, "build/test-programs/bad_context_app");
  const r = spawnSync(program, [], { encoding: "utf8", timeout: 20000 });
  assert.equal(r.status, 101);
  const lines = r.stderr.trim().split("\n");
  assert.equal(lines.length, 1);
  assert.match(lines[0], /application context failed during creation/);
});
