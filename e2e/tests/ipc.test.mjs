import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { callInPage, invokeInPage, timesRefused, waitFor, withApp } from "../lib/app.mjs";

test("commands answer once, with their results or their exact error texts", async (t) => {
  await withApp(t, async ({ session }) => {
    const cases = [
      ["Get_api_key", { provider: "x" }, "Command Get_api_key not found"],
      ["get_api_key ", { provider: "x" }, "Command get_api_key  not found"],
      [
        "set_api_key",
        {},
        "invalid args `provider` for command `set_api_key`: command set_api_key missing required key provider",
      ],
      [
        "search_chunks_fts",
        { bookId: "b", query: "q", topK: 5.5 },
        "invalid args `topK` for command `search_chunks_fts`: invalid type: floating point `5.5`, expected i64",
      ],
    ];
    for (const [cmd, args, error] of cases) {
      assert.deepEqual(await invokeInPage(session, cmd, args), { ok: false, error }, cmd);
    }
    const version = await invokeInPage(session, "plugin:app|version");
    assert.deepEqual(version, { ok: true, value: "0.9.0" });
  });
});

test("events reach listeners in emission order", async (t) => {
  await withApp(t, async ({ session }) => {
    const got = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const { listen, emit } = window.__vantle_e2e;
      const seen = [];
      listen("probe-order", (e) => { seen.push(e.payload.n); if (seen.length === 200) done({ seen, shape: Object.keys(e) }); })
        .then(() => { for (let n = 0; n < 200; n++) emit("probe-order", { n }); });
    `);
    assert.deepEqual(got.seen, [...Array(200).keys()]);
    assert.deepEqual(got.shape, ["event", "id", "payload"]);
    // Pages may not forge the events only the core sends.
    const forged = await invokeInPage(session, "plugin:event|emit", {
      event: "mcp-tool-call",
      payload: {},
    });
    assert.equal(forged.ok, false);
  });
});

test("large answers arrive whole through the extension, and only once", async (t) => {
  await withApp(t, async ({ session }) => {
    const got = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const { getDatabase, ipcChannel } = window.__vantle_e2e;
      const channel = ipcChannel();
      (async () => {
        const db = await getDatabase();
        await db.execute("CREATE TABLE big (n INTEGER, t TEXT, \\"__proto__\\" TEXT)");
        await db.execute("WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i < 19999) INSERT INTO big SELECT i, '栖页 ' || i, 'p' FROM r");
        const query = "SELECT n, t, \\"__proto__\\" FROM big ORDER BY n";
        const rows = await db.select(query);
        // The same call by hand, with and without offering to take the answer.
        const raw = (take) => channel.call("plugin:sql|select", take ? "&take=1" : "", JSON.stringify({ db: db.path, query }));
        const inline = await raw(false);
        const inlineText = await inline.text();
        const parked = await raw(true);
        const token = parked.headers.get("X-Vantle-Answer");
        const taken = new TextDecoder().decode(await channel.takeAnswer(token));
        const again = await channel.takeAnswer(token).then(() => "taken twice", String);
        done({
          count: rows.length,
          last: [rows[rows.length - 1].n, rows[rows.length - 1].t],
          proto: Object.getOwnPropertyDescriptor(rows[rows.length - 1], "__proto__")?.value,
          protoOwn: Object.getPrototypeOf(rows[0]) === Object.prototype,
          inlineHeader: inline.headers.get("X-Vantle-Answer"),
          parkedBody: (await parked.text()).length,
          same: taken === inlineText,
          again,
        });
      })().catch((e) => done({ error: String(e) }));
    `);
    assert.deepEqual(got, {
      count: 20000,
      last: [19999, "栖页 19999"],
      proto: "p",
      protoOwn: true,
      inlineHeader: null,
      parkedBody: 0,
      same: true,
      again: "the answer is no longer available",
    });
  });
});

test("event operations read their arguments as records; another document's call leaves the page's listeners; a throwing operation answers an error", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    for (const op of ["listen", "unlisten", "emit", "emit_to"]) {
      const r = await invokeInPage(session, `plugin:event|${op}`, {});
      assert.deepEqual(
        r,
        { ok: false, error: op === "emit_to" ? "missing field `target`" : "missing field `event`" },
        op,
      );
    }
    assert.equal(
      (await invokeInPage(session, "plugin:event|listen", { event: "x", handler: "1" })).ok,
      false,
    );
    const got = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const { listen, emit } = window.__vantle_e2e;
      listen("probe-doc", (e) => done(e.payload)).then(async () => {
        // A frame of the app's origin calling in under a document id of its own. (Its script
        // is a blob, so its document is one of those that may run them.)
        const script = URL.createObjectURL(new Blob([
          'fetch("ipc://localhost/get_extension_import_token?doc=another-document", { method: "POST", body: "{}" })' +
          '.finally(() => parent.postMessage("called", "*"));'], { type: "text/javascript" }));
        const frame = document.createElement("iframe");
        frame.src = (await window.__vantle_e2e.frameDocumentUrl('<script src="' + script + '"></script>')).url;
        await new Promise((r) => { window.addEventListener("message", r, { once: true }); document.body.appendChild(frame); });
        emit("probe-doc", { still: "listening" });
      });
    `);
    assert.deepEqual(got, { still: "listening" });
    // A path longer than the system takes is an error answer; the app goes on.
    const long = path.join(dirs.home, "missing", "a".repeat(5000), "note.txt");
    const write = await callInPage(session, "writeTextFile", long, "x");
    assert.equal(write.ok, false);
    assert.match(write.error, /File name too long/);
    assert.deepEqual(await invokeInPage(session, "plugin:app|version"), {
      ok: true,
      value: "0.9.0",
    });
  });
});

// A page that tries to store a settings row through the command channel, with the app page's
// own document id (given in its address, as if it had learnt it), and reports to its parent
// once the call settled.
const probePage = `<!doctype html><script>
const [doc, db, key] = location.hash.slice(1).split(",").map(decodeURIComponent);
fetch("ipc://localhost/" + encodeURIComponent("plugin:sql|execute") + "?doc=" + doc, {
  method: "POST",
  body: JSON.stringify({ db, query: "INSERT INTO settings (key, value) VALUES (?, 'x')", values: [key] }),
}).then((r) => r.text().then(() => parent.postMessage({ ipc: typeof window.__VANTLE_IPC__ }, "*")),
        () => parent.postMessage({ ipc: typeof window.__VANTLE_IPC__ }, "*"));
</script>`;

test("foreign and sandboxed frames cannot call commands", async (t) => {
  // A loopback page on one of the frame policy's ports: without the app's own loopback
  // server on it, the policy shows it in no frame.
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(probePage);
  });
  const port = await listenOnFirstFree(server, [17876, 17875, 17874]);
  try {
    await withApp(t, async (app) => {
      const { session } = app;
      // The database as the app page opened it.
      const db = await session.executeAsync(
        `const done = arguments[0]; window.__vantle_e2e.getDatabase().then((d) => done(d.path));`,
      );
      const src = await session.execute(
        `const [src, db] = arguments;
         window.__probeMessages = [];
         window.addEventListener("message", (e) => window.__probeMessages.push(e.data));
         const frame = document.createElement("iframe");
         frame.src = src + "#" + [window.__VANTLE_IPC__.doc, db, "probe-foreign"].map(encodeURIComponent).join(",");
         document.body.appendChild(frame);
         return frame.src;`,
        `http://127.0.0.1:${port}/probe`,
        db,
      );
      await waitFor(() => timesRefused(app, src) > 0, "the refusal of the foreign frame");
      assert.deepEqual(await session.execute("return window.__probeMessages"), []);
      assert.deepEqual(requests, []);
      // A sandboxed frame has an opaque origin. The page's policy runs no script of the
      // probe's in it, so the driver runs the probe's call there.
      await session.execute(
        `const frame = document.createElement("iframe");
         frame.id = "sandboxed"; frame.setAttribute("sandbox", "allow-scripts"); frame.srcdoc = "<p>x</p>";
         document.body.appendChild(frame);
         return null;`,
      );
      const doc = await session.execute("return window.__VANTLE_IPC__.doc");
      await session.switchToFrame(await session.findElement("#sandboxed"));
      const result = await session.executeAsync(
        `const [doc, db, done] = arguments;
         fetch("ipc://localhost/" + encodeURIComponent("plugin:sql|execute") + "?doc=" + doc, {
           method: "POST",
           body: JSON.stringify({ db, query: "INSERT INTO settings (key, value) VALUES ('probe-sandboxed', 'x')", values: [] }),
         }).then((r) => r.text().then(() => done({ ipc: typeof window.__VANTLE_IPC__ })),
                 () => done({ ipc: typeof window.__VANTLE_IPC__ }));`,
        doc,
        db,
      );
      await session.switchToFrame(null);
      assert.equal(result.ipc, "undefined");
      // The same request from the app page itself stores its row: the check below would see
      // a frame's. Calls run in order on the one SQL lane, so the frame's came first.
      const own = await session.executeAsync(
        `const [db, done] = arguments;
         window.__vantle_e2e.ipcChannel().call("plugin:sql|execute", "",
           JSON.stringify({ db, query: "INSERT INTO settings (key, value) VALUES ('probe-app', 'x')", values: [] }),
         ).then((r) => done(r.status), (e) => done(String(e)));`,
        db,
      );
      assert.equal(own, 200);
      const rows = await session.executeAsync(
        `const done = arguments[0];
         window.__vantle_e2e.getDatabase()
           .then((d) => d.select("SELECT key FROM settings WHERE key LIKE 'probe-%' ORDER BY key"))
           .then(done, (e) => done(String(e)));`,
      );
      assert.deepEqual(rows, [{ key: "probe-app" }]);
    });
  } finally {
    server.close();
  }
});

function listenOnFirstFree(server, ports) {
  return new Promise((resolve, reject) => {
    const next = (i) => {
      if (i >= ports.length) return reject(new Error("no free loopback port"));
      server.once("error", () => next(i + 1));
      server.listen(ports[i], "127.0.0.1", () => resolve(ports[i]));
    };
    next(0);
  });
}

// What a script in a frame of the app's own origin tries, in that frame's own realm and
// through the top page's globals, which such a frame can reach.
const sameOriginProbe = `
const [doc, db, home, done] = arguments;
const post = (send, command, args, query = "") =>
  send("ipc://localhost/" + encodeURIComponent(command) + "?doc=" + doc + query, { method: "POST", body: JSON.stringify(args) })
    .then((r) => r.text().then((t) => r.status + " " + t), (e) => "failed " + e);
const settle = (p) => Promise.resolve().then(p).then((v) => "gave " + String(v), (e) => "refused " + String(e));
(async () => {
  const results = {};
  results.key = await post(fetch, "get_api_key", { provider: "deepseek" });
  results.guessedKey = await post(fetch, "get_api_key", { provider: "deepseek" }, "&key=" + "0".repeat(64));
  results.write = await post(fetch, "plugin:fs|write_text_file", { path: home + "/from-frame.txt", contents: "x" });
  results.row = await post(fetch, "plugin:sql|execute", { db, query: "INSERT INTO settings (key, value) VALUES ('probe-frame', 'x')", values: [] });
  results.listen = await post(fetch, "plugin:event|listen", { event: "probe-forged", handler: 1 });
  results.topFetch = await post(top.fetch, "get_api_key", { provider: "deepseek" });
  results.claim = await settle(() => top.__VANTLE_IPC__.claim());
  results.read = await settle(() => top.__VANTLE_READ_FILE__("", home + "/private.txt"));
  top.__VANTLE_IPC__.deliver("", { doc, seq: 1, event: "probe-forged", payload: "forged" });
  results.ipcHere = typeof window.__VANTLE_IPC__;
  done(results);
})();`;

test("frames of the app's own origin get no command, file, key or event of the top document", async (t) => {
  await withApp(t, async ({ session, dirs, output }) => {
    const secret = "sk-probe-0123456789";
    assert.deepEqual(
      await invokeInPage(session, "set_api_key", { provider: "deepseek", key: secret }),
      { ok: true, value: null },
    );
    writeFileSync(path.join(dirs.home, "private.txt"), "private text");
    const db = await session.executeAsync(
      `const done = arguments[0]; window.__vantle_e2e.getDatabase().then((d) => done(d.path));`,
    );
    const doc = await session.execute("return window.__VANTLE_IPC__.doc");
    // The top page listens for an event a frame will try to forge.
    await session.executeAsync(`
      const done = arguments[0];
      window.__probeEvents = [];
      window.__vantle_e2e.listen("probe-forged", (e) => window.__probeEvents.push(e.payload)).then(() => done(null));`);
    // A frame of each kind a book's content could make: a srcdoc document, a blob:
    // document, and a copy of the app's own page.
    await session.executeAsync(`
      const done = arguments[0];
      const make = (id, set) => {
        const frame = document.createElement("iframe");
        frame.id = id;
        set(frame);
        document.body.appendChild(frame);
        return new Promise((r) => frame.addEventListener("load", r, { once: true }));
      };
      const blob = URL.createObjectURL(new Blob(["<p>blob</p>"], { type: "text/html" }));
      make("probe-nested", (f) => (f.src = "/index.html"));
      Promise.all([
        make("probe-srcdoc", (f) => (f.srcdoc = "<p>srcdoc</p>")),
        make("probe-blob", (f) => (f.src = blob)),
      ]).then(() => done(null));`);
    for (const id of ["probe-srcdoc", "probe-blob"]) {
      await session.switchToFrame(await session.findElement(`#${id}`));
      const results = await session.executeAsync(sameOriginProbe, doc, db, dirs.home);
      await session.switchToFrame(null);
      assert.ok(!JSON.stringify(results).includes(secret), `${id}: ${JSON.stringify(results)}`);
      // Refused answers carry no CORS header, so the frame cannot even read them.
      for (const call of ["key", "guessedKey", "write", "row", "listen", "topFetch"])
        assert.match(results[call], /^(403 IPC call refused|failed TypeError)/, `${id} ${call}`);
      assert.equal(results.claim, "gave null", id);
      assert.match(results.read, /^refused /, id);
      assert.equal(results.ipcHere, "undefined", id);
    }
    // The copy of the app's page was never shown in its frame.
    await waitFor(
      () => output.join("").includes("[shell] 框架中不显示 vantle://localhost/index.html"),
      "the refusal of the nested page",
    );
    assert.deepEqual(
      await session.execute(`
        const d = document.getElementById("probe-nested").contentDocument;
        return { url: d.URL, root: d.getElementById("root") !== null };`),
      { url: "about:blank", root: false },
    );
    // Nothing the frames asked for happened, though all of it works from the top page.
    assert.equal(existsSync(path.join(dirs.home, "from-frame.txt")), false);
    const rows = await session.executeAsync(
      `const done = arguments[0];
       window.__vantle_e2e.getDatabase().then((d) => d.select("SELECT key FROM settings WHERE key = 'probe-frame'")).then(done);`,
    );
    assert.deepEqual(rows, []);
    await session.executeAsync(`
      const done = arguments[0];
      window.__vantle_e2e.emit("probe-forged", "real").then(() => done(null));`);
    assert.deepEqual(
      await session.waitFor("return window.__probeEvents.length > 0 && window.__probeEvents"),
      ["real"],
    );
    assert.deepEqual(await invokeInPage(session, "get_api_key", { provider: "deepseek" }), {
      ok: true,
      value: secret,
    });
    assert.equal(
      (await callInPage(session, "writeTextFile", path.join(dirs.home, "from-top.txt"), "x")).ok,
      true,
    );
    assert.equal(
      await session.executeAsync(
        `const [p, done] = arguments;
         window.__vantle_e2e.readFile(p).then((b) => done(new TextDecoder().decode(b)), (e) => done(String(e)));`,
        path.join(dirs.home, "private.txt"),
      ),
      "private text",
    );
  });
});
