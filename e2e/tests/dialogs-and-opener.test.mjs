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
import { tmpdir } from "node:os";
import path from "node:path";
import { callInPage, startApp, withApp } from "../lib/app.mjs";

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
  const deadline = Date.now() + 10000;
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
