import { test } from "node:test";
import assert from "node:assert/strict";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { callInPage, startApp, timesRefused, waitFor, withApp } from "../lib/app.mjs";

test("dialogs answered by the responder: pickers widen the file scope, questions answer yes or no", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    // A folder outside every configured scope.
    const elsewhere = path.join(dirs.root, "elsewhere");
    mkdirSync(path.join(elsewhere, "inner"), { recursive: true });
    writeFileSync(path.join(elsewhere, "inner", "book.txt"), "picked by folder");
    const target = path.join(dirs.root, "exports", "岚笺订阅源.opml");
    mkdirSync(path.dirname(target));

    assert.equal(
      (await callInPage(session, "readFile", path.join(elsewhere, "inner", "book.txt"))).ok,
      false,
    );
    assert.equal((await callInPage(session, "writeTextFile", target, "<opml/>")).ok, false);

    await callInPage(session, "dialogRespond", null);
    assert.deepEqual(await callInPage(session, "openDialog", { multiple: false }), {
      ok: true,
      value: null,
    });

    await callInPage(session, "dialogRespond", elsewhere);
    assert.deepEqual(await callInPage(session, "openDialog", { directory: true }), {
      ok: true,
      value: elsewhere,
    });
    const read = await callInPage(session, "readFile", path.join(elsewhere, "inner", "book.txt"));
    assert.equal(read.ok, true);

    await callInPage(session, "dialogRespond", target);
    const saved = await callInPage(session, "saveDialog", {
      defaultPath: "岚笺订阅源.opml",
      filters: [{ name: "OPML", extensions: ["opml"] }],
    });
    assert.deepEqual(saved, { ok: true, value: target });
    assert.deepEqual(await callInPage(session, "writeTextFile", target, "<opml/>"), {
      ok: true,
      value: null,
    });
    assert.equal(readFileSync(target, "utf8"), "<opml/>");
    // The save pick admits that one file, not its folder.
    assert.equal(
      (
        await callInPage(
          session,
          "writeTextFile",
          path.join(path.dirname(target), "other.opml"),
          "x",
        )
      ).ok,
      false,
    );

    await callInPage(session, "dialogRespond", true);
    assert.deepEqual(await callInPage(session, "confirm", "有未保存的修改，确定离开吗？"), {
      ok: true,
      value: true,
    });
    await callInPage(session, "dialogRespond", false);
    assert.deepEqual(await callInPage(session, "confirm", "有未保存的修改，确定离开吗？"), {
      ok: true,
      value: false,
    });

    const shown = (await callInPage(session, "dialogsShown")).value;
    assert.deepEqual(
      shown.map((d) => d.kind),
      ["open", "open", "save", "message", "message"],
    );
    assert.equal(shown[1].directory, true);
    assert.deepEqual(shown[2].filters, [{ name: "OPML", extensions: ["opml"] }]);
    assert.equal(shown[2].defaultPath, "岚笺订阅源.opml");
    assert.deepEqual(
      [shown[3].message, shown[3].okLabel, shown[3].cancelLabel],
      ["有未保存的修改，确定离开吗？", "确定", "取消"],
    );
  });
});

// A desktop entry that records every address it is asked to open, made the default for
// web and mail addresses in the app's own XDG folders.
function recordingHandler(root) {
  const log = path.join(root, "opened.log");
  const script = path.join(root, "record-open.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const apps = path.join(root, "data", "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    path.join(apps, "vantle-recorder.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n",
  );
  mkdirSync(path.join(root, "config"), { recursive: true });
  writeFileSync(
    path.join(root, "config", "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=vantle-recorder.desktop\nx-scheme-handler/https=vantle-recorder.desktop\n" +
      "x-scheme-handler/mailto=vantle-recorder.desktop\n",
  );
  return () => (existsSync(log) ? readFileSync(log, "utf8").trim().split("\n") : []);
}

async function waitForLines(read, n) {
  const deadline = Date.now() + 60000;
  while (read().length < n && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  return read();
}

test("a link click meant for a new window reaches the default handler; other schemes are refused", async () => {
  const root = mkdtempSync(path.join(tmpdir(), "vantle-e2e-open-"));
  const opened = recordingHandler(root);
  const app = await startApp({ home: root });
  try {
    const { session } = app;
    await session.execute(`
      const a = document.createElement("a");
      a.id = "out"; a.href = "https://example.invalid/page?q=1"; a.target = "_blank"; a.textContent = "外部链接";
      a.style = "position:fixed;top:10px;left:10px;z-index:2147483647;font-size:30px";
      document.body.appendChild(a);`);
    await session.elementClick(await session.findElement("#out"));
    assert.deepEqual(await waitForLines(opened, 1), ["https://example.invalid/page?q=1"]);
    assert.equal(await session.url(), "vantle://localhost/index.html");

    assert.deepEqual(
      await callInPage(session, "openExternalUrl", "mailto:reader@example.invalid"),
      { ok: true, value: null },
    );
    assert.deepEqual(await waitForLines(opened, 2), [
      "https://example.invalid/page?q=1",
      "mailto:reader@example.invalid",
    ]);
    for (const url of ["file:///etc/passwd", "javascript:alert(1)", "ftp://example.invalid/"]) {
      const r = await callInPage(session, "openExternalUrl", url);
      assert.equal(r.ok, false, url);
    }
    assert.equal(opened().length, 2);
  } finally {
    await app.stop({ keep: true });
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

test("the main frame stays on the app origin and loopback frames need the running server's port", async () => {
  // A loopback page on one of the frame policy's ports, counting who asks for it.
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<!doctype html><title>foreign</title><p>foreign</p>");
  });
  const port = await new Promise((resolve, reject) => {
    const next = (ports) => {
      if (ports.length === 0) return reject(new Error("no free loopback port"));
      server.once("error", () => next(ports.slice(1)));
      server.listen(ports[0], "127.0.0.1", () => resolve(ports[0]));
    };
    next([17876, 17875, 17874]);
  });
  const root = mkdtempSync(path.join(tmpdir(), "vantle-e2e-nav-"));
  let app = null;
  try {
    const opened = recordingHandler(root);
    app = await startApp({ home: root });
    const { session } = app;
    // Each refusal below is waited for in the app's log, where the policy says it refused.
    const refused = async (uri, start) => {
      const before = timesRefused(app, uri);
      await start();
      await waitFor(() => timesRefused(app, uri) > before, `the refusal of ${uri}`);
    };
    // The address whose real host is any.host, and the loopback player's path on a port the
    // app's own server does not hold: neither replaces the page.
    const loopback = `http://127.0.0.1:${port}/youtube/abc`;
    for (const href of ["http://127.0.0.1:1787@any.host/", loopback]) {
      await refused(href, () =>
        session.execute(`location.href = arguments[0]; return null;`, href),
      );
      assert.equal(await session.url(), "vantle://localhost/index.html", href);
      assert.ok(await session.execute("return !!window.__vantle_e2e"), href);
    }
    // Nor does such a frame show it.
    await refused(loopback, () =>
      session.execute(
        `const frame = document.createElement("iframe");
         frame.id = "framed";
         frame.src = arguments[0];
         document.body.appendChild(frame);
         return null;`,
        loopback,
      ),
    );
    assert.equal(
      await session.execute(
        `return document.getElementById("framed").contentDocument?.URL ?? "cross-origin"`,
      ),
      "about:blank",
    );
    assert.deepEqual(requests, []);
    // A plain click on such a link never reaches the page's frame: a web address goes to the
    // opener, and one with a user name in it (its real host hidden behind it) nowhere.
    for (const href of ["http://127.0.0.1:1787@any.host/", loopback]) {
      await session.execute(
        `document.getElementById("plain")?.remove();
         const a = document.createElement("a");
         a.id = "plain"; a.href = arguments[0]; a.textContent = "链接";
         a.style = "position:fixed;top:10px;left:10px;z-index:2147483647;font-size:30px";
         document.body.appendChild(a);`,
        href,
      );
      await session.elementClick(await session.findElement("#plain"));
    }
    await waitFor(
      () => app.output.join("").includes("[shell] 无法打开链接: "),
      "the opener's refusal of the address with a user name",
    );
    assert.deepEqual(await waitForLines(opened, 1), [loopback]);
    assert.equal(await session.url(), "vantle://localhost/index.html");
    assert.deepEqual(requests, []);
  } finally {
    await app?.stop({ keep: true });
    server.close();
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
