// A fake of the cloud speech service's task API on 127.0.0.1 for the native side: task
// submission, task status and the result document, which it serves itself. Every request is
// recorded. `hold()` keeps every task RUNNING until `release()`; `fail(message)` fails every
// task with that message until `fail(null)`.
import { createServer } from "node:http";
import { listenWhenFree } from "./fake-ai-server.mjs";

const SENTENCES = [
  { text: " 早上好 ", begin_time: 0, end_time: 1200, speaker_id: 0 },
  { text: " ", begin_time: 1200, end_time: 1300 },
  { text: "今天聊聊潮汐", begin_time: 1300, end_time: 2500, speaker_id: 1 },
];

export async function startFakeSpeechServer({ key = "sk-speech", sentences = SENTENCES } = {}) {
  const requests = [];
  let base = "";
  let held = false;
  let failure = null;
  let tasks = 0;
  const send = (res, status, value) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(value));
  };
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks).toString("utf8");
      const path = new URL(req.url, "http://x").pathname;
      requests.push({ method: req.method, path, headers: req.headers, body });
      const authorised = req.headers.authorization === `Bearer ${key}`;
      if (req.method === "POST" && path === "/api/v1/services/audio/asr/transcription") {
        if (!authorised) return send(res, 401, { message: "Invalid API-key provided." });
        return send(res, 200, { output: { task_id: `t${++tasks}`, task_status: "PENDING" } });
      }
      const task = /^\/api\/v1\/tasks\/(t\d+)$/.exec(path);
      if (req.method === "GET" && task) {
        if (!authorised) return send(res, 401, { message: "Invalid API-key provided." });
        if (held) return send(res, 200, { output: { task_id: task[1], task_status: "RUNNING" } });
        if (failure !== null)
          return send(res, 200, {
            output: { task_id: task[1], task_status: "FAILED", message: failure },
          });
        return send(res, 200, {
          output: {
            task_id: task[1],
            task_status: "SUCCEEDED",
            results: [{ transcription_url: `${base}/r/${task[1]}.json` }],
          },
        });
      }
      if (req.method === "GET" && /^\/r\/t\d+\.json$/.test(path))
        return send(res, 200, { transcripts: [{ sentences }] });
      send(res, 404, { message: "not found" });
    });
  });
  await listenWhenFree(server, 0);
  base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    requests,
    // The file addresses of the submitted tasks, in order.
    submitted: () =>
      requests
        .filter((r) => r.path === "/api/v1/services/audio/asr/transcription")
        .map((r) => JSON.parse(r.body).input.file_urls[0]),
    polls: () => requests.filter((r) => r.path.startsWith("/api/v1/tasks/")).length,
    hold: () => (held = true),
    release: () => (held = false),
    fail: (message) => (failure = message),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
