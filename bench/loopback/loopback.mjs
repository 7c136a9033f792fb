// The loopback server of the real app, each figure against a peer measured in the same run:
// - a 10 MiB POST /import (read, checked, parsed and sent to the page) against curl posting
//   the same file to a null server that only reads it, alternating, median of the runs;
// - sequential browse_library calls answered by the page (the library read, the reply sent
//   back through the bridge) against GET /auth-check round trips to the same server,
//   alternating.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { callInPage, startApp, invokeInPage } from "../../e2e/lib/app.mjs";
import { sql } from "../../e2e/lib/ui.mjs";
import { alternate, median, summary } from "../lib/timing.mjs";

const RUNS = Number(process.env.RUNS ?? 7);
const CALLS = Number(process.env.CALLS ?? 1000);
const BODY_BYTES = 10 * 1024 * 1024;

const spread = (xs) => `${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)}`;
const quantile = (xs, q) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

// A page capture of exactly 10 MiB.
function captureBody() {
  const head = JSON.stringify({ url: "https://example.com/bench", title: "bench", html: "" }).slice(
    0,
    -2,
  );
  const tail = '"}';
  const filler = "<p>loopback import benchmark text</p>".repeat(BODY_BYTES / 30);
  return head + filler.slice(0, BODY_BYTES - head.length - tail.length) + tail;
}

// curl's own timing of one upload, in milliseconds. Run without blocking: the null server
// answers from this process.
const execFileAsync = promisify(execFile);
async function curlPost(url, file, token) {
  const { stdout: out } = await execFileAsync(
    "curl",
    [
      "-sS",
      "-o",
      "/dev/null",
      "-w",
      "%{http_code} %{time_total}",
      "-H",
      "Content-Type: application/json",
      "-H",
      `X-Import-Token: ${token}`,
      "--data-binary",
      `@${file}`,
      url,
    ],
    { encoding: "utf8" },
  );
  const [status, seconds] = out.trim().split(" ");
  if (status !== "200") throw new Error(`${url} answered ${status}`);
  return Number(seconds) * 1000;
}

const dir = mkdtempSync(path.join(tmpdir(), "vantle-bench-loopback-"));
const file = path.join(dir, "capture.json");
const body = captureBody();
if (Buffer.byteLength(body) !== BODY_BYTES) throw new Error("the capture is not 10 MiB");
writeFileSync(file, body);

const nullServer = createServer((req, res) => {
  req.on("data", () => {});
  req.on("end", () => {
    res.writeHead(200, { "Content-Type": "application/json; charset=utf-8", Connection: "close" });
    res.end('{"ok":true}');
  });
});
await new Promise((resolve) => nullServer.listen(0, "127.0.0.1", resolve));
const nullUrl = `http://127.0.0.1:${nullServer.address().port}/import`;

const app = await startApp({ env: {} });
try {
  const r = await invokeInPage(app.session, "get_extension_import_token");
  if (!r.ok) throw new Error(r.error);
  const { token, port } = JSON.parse(r.value);
  const base = `http://127.0.0.1:${port}`;

  // A small library for the tool to read, set up while the page is idle; calls sent before
  // the page listens find nobody.
  const listening = await callInPage(app.session, "assistantListening");
  if (listening.value !== true) throw new Error(`the page does not listen: ${JSON.stringify(listening)}`);
  await sql(
    app.session,
    "INSERT INTO topics (id, name, source, created_at, updated_at) VALUES ('t-bench', 'bench', 'user', 1, 1)",
  );
  await sql(
    app.session,
    "INSERT INTO books (id, file_path, title, author, format, topic_id, created_at) VALUES ('b-bench', '/books/b', 'bench', '', 'article', 't-bench', 1)",
  );

  // One warm-up each, then alternate which goes first.
  await curlPost(nullUrl, file, token);
  await curlPost(`${base}/import`, file, token);
  const { a: ours, b: peer } = await alternate(
    RUNS,
    () => curlPost(`${base}/import`, file, token),
    () => curlPost(nullUrl, file, token),
  );
  console.log(`10 MiB import      median ${median(ours).toFixed(1)} ms  (runs ${spread(ours)})`);
  console.log(`null server (curl) median ${median(peer).toFixed(1)} ms  (runs ${spread(peer)})`);
  summary("10 MiB extension import", "curl to a null server", median(ours) / median(peer), "<= 2");

  const call = async (n) => {
    const t0 = performance.now();
    const res = await fetch(`${base}/mcp/call`, {
      method: "POST",
      headers: { "X-Import-Token": token, "Content-Type": "application/json" },
      body: JSON.stringify({ tool: "browse_library", args: { topic_id: "t-bench" } }),
    });
    const answer = await res.json();
    if (answer.result?.books?.[0]?.book_id !== "b-bench")
      throw new Error(`call ${n} answered ${JSON.stringify(answer)}`);
    return performance.now() - t0;
  };
  const check = async () => {
    const t0 = performance.now();
    const res = await fetch(`${base}/auth-check`, { headers: { "X-Import-Token": token } });
    await res.text();
    return performance.now() - t0;
  };
  for (let i = 0; i < 50; i++) (await call(i), await check());
  const { a: calls, b: checks } = await alternate(CALLS, call, check);
  console.log(
    `tool call    p50 ${quantile(calls, 0.5).toFixed(2)} ms  p99 ${quantile(calls, 0.99).toFixed(2)} ms  (${CALLS} sequential)`,
  );
  console.log(
    `auth check   p50 ${quantile(checks, 0.5).toFixed(2)} ms  p99 ${quantile(checks, 0.99).toFixed(2)} ms`,
  );
  summary(
    "browse_library tool call, p50",
    "GET /auth-check, p50",
    quantile(calls, 0.5) / quantile(checks, 0.5),
    "<= 10",
  );
} finally {
  await app.stop();
  nullServer.close();
  rmSync(dir, { recursive: true, force: true });
}
