import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { artifacts, binary, invokeInPage, repo, startApp, withApp } from "../lib/app.mjs";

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
  // The page fills the 1280 × 900 window below its menu bar.
  const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
  assert.equal(width, 1280);
  assert.ok(height > 800 && height < 900, `page height ${height}`);
  rmSync(picture);
  rmSync(path.join(artifacts, `${name}.log`), { force: true });
});

test("the policy refuses a remote fetch made directly by the page", async (t) => {
  await withApp(t, async ({ session }) => {
    // Answered once the fetch failed and the policy's report of it came.
    const result = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const seen = [];
      let reported;
      const report = new Promise((resolve) => (reported = resolve));
      document.addEventListener("securitypolicyviolation", (e) => {
        seen.push(e.effectiveDirective);
        reported();
      });
      fetch("https://remote.invalid/x").then(() => done({ fetched: true, seen }), () => report.then(() => done({ fetched: false, seen })));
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

// The app's window as the X server knows it, found by its title.
function xdotool(...args) {
  const r = spawnSync("xdotool", args, { encoding: "utf8", timeout: 10000 });
  assert.equal(r.status, 0, `xdotool ${args.join(" ")}: ${r.stderr}`);
  return r.stdout.trim();
}

async function exited(pid, ms = 10000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    try {
      process.kill(pid, 0);
    } catch {
      return true;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

// Keys typed into the window through the X server, as a user types them.
async function typeIntoWindow(keys) {
  const app = await startApp();
  try {
    const shown = await invokeInPage(app.session, "plugin:window|e2e_menu_bar");
    const window = xdotool("search", "--sync", "--name", "^岫窗$");
    const pid = Number(xdotool("getwindowpid", window));
    xdotool("windowfocus", "--sync", window);
    for (const k of keys) {
      xdotool("key", "--clearmodifiers", k);
      await new Promise((r) => setTimeout(r, 300));
    }
    return { shown, quit: await exited(pid) };
  } finally {
    await app.stop().catch(() => {});
  }
}

test("the menu bar is on screen and its Quit item quits", async () => {
  // F10 opens the first menu of the bar; Up wraps to its last item, Quit.
  const { shown, quit } = await typeIntoWindow(["F10", "Up", "Return"]);
  assert.deepEqual(shown, {
    ok: true,
    value: { shown: true, titles: ["Vantle", "Edit", "View", "Window", "Help"] },
  });
  assert.equal(quit, true);
});

test("Ctrl+Q quits", async () => {
  assert.equal((await typeIntoWindow(["ctrl+q"])).quit, true);
});

test("an XDG folder that points at a regular file ends start-up with status 101 and says why", () => {
  const root = mkdtempSync(path.join(tmpdir(), "vantle-e2e-xdg-"));
  try {
    for (const name of ["XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"]) {
      const file = path.join(root, "a-file");
      writeFileSync(file, "not a folder");
      const env = {
        ...process.env,
        HOME: root,
        XDG_DATA_HOME: path.join(root, "data"),
        XDG_CACHE_HOME: path.join(root, "cache"),
        XDG_CONFIG_HOME: path.join(root, "config"),
        [name]: file,
      };
      const r = spawnSync(binary, [], { env, encoding: "utf8", timeout: 20000 });
      assert.equal(r.status, 101, `${name}: ${r.stderr}`);
      assert.match(r.stderr, /a-file is not a folder/, name);
    }
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
