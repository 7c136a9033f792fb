// The loopback server of the real app: outside callers over HTTP, the token and player
// commands in the page, captured pages reaching the page's listeners, and tool calls
// answered by the page's bridge through mcp_tool_result.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import { callInPage, invokeInPage, withApp } from "../lib/app.mjs";

const PORTS = [17872, 17873, 17874, 17875, 17876];

async function endpointOf(session) {
  const r = await invokeInPage(session, "get_extension_import_token");
  assert.equal(r.ok, true, r.error);
  return JSON.parse(r.value);
}

function toolCall(base, token, body) {
  return fetch(`${base}/mcp/call`, {
    method: "POST",
    headers: { "X-Import-Token": token, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
}

test("outside callers reach the app through the loopback server", async (t) => {
  await withApp(t, async ({ session, dirs, output }) => {
    const { token, port } = await endpointOf(session);
    assert.equal(port, PORTS[0]);
    assert.match(token, /^[0-9a-f]{64}$/);
    const file = path.join(dirs.data, "app.vantle.Vantle", "extension_token.txt");
    assert.equal(readFileSync(file, "utf8"), token);
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.match(output.join(""), /\[extension\] 插件导入通道已监听 127\.0\.0\.1:17872/);
    const base = `http://127.0.0.1:${port}`;

    const ping = await fetch(`${base}/ping`);
    assert.equal(ping.status, 200);
    assert.equal(await ping.text(), '{"ok":true,"app":"reading"}');
    assert.equal(ping.headers.get("access-control-allow-private-network"), "true");
    assert.equal((await fetch(`${base}/auth-check`)).status, 401);
    assert.equal(
      (await fetch(`${base}/auth-check`, { headers: { "x-import-token": token } })).status,
      200,
    );

    const player = await invokeInPage(session, "get_youtube_player_url", {
      videoId: "AbC-123_xyz",
    });
    assert.deepEqual(player, { ok: true, value: `${base}/youtube/AbC-123_xyz` });
    const page = await fetch(player.value);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /src="https:\/\/www\.youtube\.com\/embed\/AbC-123_xyz"/);
    assert.deepEqual(await invokeInPage(session, "get_youtube_player_url", { videoId: "abc" }), {
      ok: false,
      error: "无效的 YouTube 视频 ID",
    });

    // A captured page goes to every listener of the page as sent.
    await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.__imports = [];
      window.__vantle_e2e.listen("extension-import", (e) => window.__imports.push(e.payload)).then(() => done(null));`);
    const captured = { url: "https://example.com/a", html: "<p>hi</p>", title: "标题" };
    const imported = await fetch(`${base}/import`, {
      method: "POST",
      headers: { "X-Import-Token": token, "Content-Type": "application/json" },
      body: JSON.stringify(captured),
    });
    assert.equal(await imported.text(), '{"ok":true}');
    await session.waitFor("return window.__imports.length === 1");
    assert.deepEqual(await session.execute("return window.__imports[0]"), {
      ...captured,
      siteName: null,
      capturedAt: null,
    });
  });
});

test("the page's bridge answers tool calls through mcp_tool_result", async (t) => {
  await withApp(t, async ({ session, output }) => {
    const { token, port } = await endpointOf(session);
    const base = `http://127.0.0.1:${port}`;
    assert.deepEqual(await callInPage(session, "assistantListening"), { ok: true, value: true });
    const unknown = await toolCall(base, token, { tool: "search" });
    assert.equal(unknown.status, 200);
    assert.equal(
      await unknown.text(),
      '{"error":"未知工具「search」，可用工具：browse_library / import_article。","ok":false}',
    );
    const overview = await toolCall(base, token, { tool: "  browse_library " });
    assert.equal(
      await overview.text(),
      '{"ok":true,"result":{"note":"传 topic_id 列该主题下的书，再传 book_id 读那本书的原文。","topics":[],"total_books":0,"uncategorized":{"books":0,"name":"未归类","topic_id":"uncategorized"}}}',
    );
    // Calls that wait at once are answered each with its own result.
    const many = await Promise.all(
      Array.from({ length: 100 }, (_, n) =>
        toolCall(base, token, { tool: "browse_library", args: { book_id: `b${n}` } }).then((r) =>
          r.json(),
        ),
      ),
    );
    assert.deepEqual(
      many.map((r) => /「(b\d+)」/.exec(r.error)?.[1]),
      Array.from({ length: 100 }, (_, n) => `b${n}`),
    );
    // A reply nobody waits for any more only leaves a notice.
    const late = await invokeInPage(session, "mcp_tool_result", { id: 999999, ok: true });
    assert.deepEqual(late, { ok: true, value: null });
    assert.match(output.join(""), /\[mcp\] 回执无人接收（请求已超时或已应答）: id=999999/);
  });
});

function holdPort(port) {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

test("with every port taken the app runs without the loopback server", async (t) => {
  // Every port that was taken is let go again, also when taking another failed.
  const taken = await Promise.allSettled(PORTS.map(holdPort));
  const held = taken.filter((r) => r.status === "fulfilled").map((r) => r.value);
  t.after(() => Promise.all(held.map((s) => new Promise((resolve) => s.close(resolve)))));
  const failed = taken.find((r) => r.status === "rejected");
  if (failed) throw failed.reason;
  await withApp(t, async ({ session, output }) => {
    assert.deepEqual(await invokeInPage(session, "get_extension_import_token"), {
      ok: false,
      error: "插件导入通道未启动",
    });
    assert.deepEqual(
      await invokeInPage(session, "get_youtube_player_url", { videoId: "AbC-123_xyz" }),
      {
        ok: false,
        error: "本地播放服务未启动",
      },
    );
    assert.deepEqual(await invokeInPage(session, "plugin:app|version"), {
      ok: true,
      value: "0.9.0",
    });
    const log = output.join("");
    assert.match(log, /\[extension\] 端口 17872 绑定失败（.*），试下一个/);
    assert.match(
      log,
      /\[extension\] 候选端口 \[17872, 17873, 17874, 17875, 17876\] 全部不可用，插件导入通道未启动/,
    );
  });
});
