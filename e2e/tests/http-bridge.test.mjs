import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { waitFor, withApp } from "../lib/app.mjs";
import { listenWhenFree } from "../lib/fake-ai-server.mjs";

// A fake service on the one plain-HTTP address the bridge admits; every request is logged.
async function startServer(port, handler) {
  const seen = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      seen.push({
        method: req.method,
        url: req.url,
        headers: req.headers,
        rawHeaders: req.rawHeaders,
        body,
      });
      handler(req, res, body);
    });
  });
  await listenWhenFree(server, port);
  return {
    seen,
    port: server.address().port,
    // Answers still held back are cut off: a failed test must not wait for them.
    close: () =>
      new Promise((r) => {
        server.closeAllConnections();
        server.close(r);
      }),
  };
}

// Runs an appFetch in the page and reports what the page saw.
function pageFetch(session, url, init = {}, read = "text") {
  return session.executeAsync(
    `const [url, init, read, done] = arguments;
     window.__vantle_e2e.appFetch(url, init).then(async (r) => {
       const body = read === "none" ? null : await r[read]();
       done({ ok: r.ok, status: r.status, statusText: r.statusText, url: r.url, type: r.headers.get("content-type"),
              custom: r.headers.get("x-custom"), body: read === "arrayBuffer" ? body.byteLength : body });
     }, (e) => done({ error: String(e && e.message || e), name: e && e.name }));`,
    url,
    init,
    read,
  );
}

test("appFetch reaches the local service with the page's headers and body, and reads the body lazily", async (t) => {
  // The body of /slow-body is held back until the test has seen the answer's head.
  let sendBody;
  const bodyHeld = new Promise((resolve) => (sendBody = resolve));
  const service = await startServer(3001, (req, res, body) => {
    if (req.url === "/echo") {
      res.writeHead(201, { "Content-Type": "application/json", "X-Custom": "yes" });
      res.end(JSON.stringify({ got: body }));
    } else if (req.url === "/slow-body") {
      res.writeHead(200, { "Content-Type": "text/plain" });
      res.flushHeaders();
      void bodyHeld.then(() => res.end("late body"));
    } else if (req.url === "/redirect-home") {
      res.writeHead(302, { Location: "/echo" });
      res.end();
    } else {
      res.writeHead(404);
      res.end("nope");
    }
  });
  try {
    await withApp(t, async ({ session }) => {
      const r = await pageFetch(
        session,
        "http://localhost:3001/echo",
        {
          method: "POST",
          headers: {
            "User-Agent": "Vantle/1.0",
            Authorization: "Bearer k",
            "Content-Type": "application/json",
          },
          body: JSON.stringify({ a: "栖页" }),
        },
        "json",
      );
      assert.equal(r.status, 201, JSON.stringify(r));
      assert.equal(r.custom, "yes");
      assert.deepEqual(r.body, { got: JSON.stringify({ a: "栖页" }) });
      const req = service.seen.at(-1);
      assert.equal(req.method, "POST");
      assert.equal(req.headers["user-agent"], "Vantle/1.0");
      assert.equal(req.headers.authorization, "Bearer k");
      assert.equal(req.headers["content-type"], "application/json");

      // The answer is there with its head while its body is still held back.
      await session.execute(
        `window.__slow = { status: null, body: null };
         window.__vantle_e2e.appFetch("http://localhost:3001/slow-body").then((r) => {
           window.__slow.status = r.status;
           return r.text();
         }).then((body) => (window.__slow.body = body), (e) => (window.__slow.body = String(e)));
         return null;`,
      );
      assert.equal(await session.waitFor("return window.__slow.status"), 200);
      assert.equal(await session.execute("return window.__slow.body"), null);
      sendBody();
      assert.equal(await session.waitFor("return window.__slow.body"), "late body");

      const followed = await pageFetch(session, "http://localhost:3001/redirect-home", {}, "json");
      assert.equal(followed.status, 201);
      assert.equal(followed.url, "http://localhost:3001/echo");

      const missing = await pageFetch(session, "http://localhost:3001/missing");
      assert.equal(missing.ok, false);
      assert.equal(missing.status, 404);
    });
  } finally {
    await service.close();
  }
});

test("addresses outside the scope are refused before anything is sent, also after a redirect", async (t) => {
  const outside = await startServer(0, (req, res) => res.end("should not be reached"));
  t.after(outside.close);
  const service = await startServer(3001, (req, res) => {
    res.writeHead(302, { Location: `http://127.0.0.1:${outside.port}/stolen` });
    res.end();
  });
  try {
    await withApp(t, async ({ session }) => {
      for (const url of [
        `http://127.0.0.1:${outside.port}/direct`,
        `http://localhost:${outside.port}/direct`,
        "file:///etc/passwd",
      ]) {
        const r = await pageFetch(session, url);
        assert.ok(r.error, `${url} was fetched`);
      }
      const refused = await pageFetch(session, `http://127.0.0.1:${outside.port}/direct`);
      assert.match(refused.error, /outside the allowed scope/);
      const redirected = await pageFetch(session, "http://localhost:3001/to-outside");
      assert.match(redirected.error, /outside the allowed scope/);
      assert.equal(service.seen.length, 1);
      assert.deepEqual(outside.seen, []);
    });
  } finally {
    await service.close();
  }
});

test("an aborted request fails with Request cancelled, before and after its headers", async (t) => {
  const hanging = [];
  const service = await startServer(3001, (req, res) => {
    if (req.url === "/stream") {
      res.writeHead(200, { "Content-Type": "text/plain" });
      res.write("first part ");
      hanging.push(res);
    } else {
      hanging.push(res); // never answers
    }
  });
  try {
    await withApp(t, async ({ session }) => {
      // Neither request is ever answered in full: only their cancellation ends them.
      await session.execute(`
        const { appFetch } = window.__vantle_e2e;
        window.__early = new AbortController();
        const late = new AbortController();
        const a = appFetch("http://localhost:3001/hang", { signal: window.__early.signal }).then(() => "answered", (e) => e.message);
        const b = appFetch("http://localhost:3001/stream", { signal: late.signal }).then(async (r) => {
          const reader = r.body.getReader();
          const first = await reader.read();
          late.abort();
          try { await reader.read(); return "read on"; } catch (e) { return new TextDecoder().decode(first.value) + "|" + e.message; }
        }, (e) => "rejected " + e.message);
        window.__cancelled = Promise.all([a, b]);
        return null;`);
      // Aborted while the service holds it, before any head came.
      await waitFor(() => service.seen.some((r) => r.url === "/hang"), "the request in flight");
      await session.execute("window.__early.abort(); return null;");
      const [a, b] = await session.executeAsync(
        `const done = arguments[0]; window.__cancelled.then(done);`,
      );
      assert.equal(a, "Request cancelled");
      assert.equal(b, "first part |Request cancelled");
    });
  } finally {
    for (const res of hanging) res.destroy();
    await service.close();
  }
});
