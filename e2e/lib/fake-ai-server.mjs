// A fake of the outside AI services on http://localhost:3001, the one plain-HTTP address
// the HTTP bridge admits: chat completions (POST /chat/completions) and embeddings
// (POST /v1/embeddings) and rerank (POST /v1/rerank), speaking the services' JSON. Every request is recorded. A test
// scripts answers with queue(path, ...replies); without a scripted reply the server gives
// its default answer. A reply is {status, json} or {status, text}, or {hang: true} for an
// answer that never comes. With passTo (a base address), requests for other paths go to
// that server, so another fake can share the one admitted address.
import { createServer, request as httpRequest } from "node:http";
import { clearKey, storeKey } from "./keychain.mjs";

export const FAKE_AI_PORT = 3001;
export const FAKE_AI_URL = `http://localhost:${FAKE_AI_PORT}`;

// The translation the default chat answer carries.
export const DEFAULT_TRANSLATION = {
  translation: "你好，世界",
  partOfSpeech: "phrase",
  explanation: "打招呼的话",
};

function chatCompletion(content, finishReason = "stop") {
  return {
    id: "chatcmpl-fake",
    object: "chat.completion",
    created: 0,
    model: "fake",
    choices: [{ index: 0, message: { role: "assistant", content }, finish_reason: finishReason }],
    usage: { prompt_tokens: 12, completion_tokens: 8, total_tokens: 20 },
  };
}

// A small deterministic vector per text; the items come back in reverse order, each with
// its index, as the service may send them.
function embeddings(input) {
  const data = input.map((text, index) => ({
    object: "embedding",
    index,
    embedding: [text.length, index, [...text].reduce((sum, ch) => sum + ch.codePointAt(0), 0) % 97],
  }));
  return {
    object: "list",
    data: data.reverse(),
    model: "BAAI/bge-m3",
    usage: { prompt_tokens: input.length },
  };
}

// Per document, the share of the query's words it contains; best first, each with its
// index, as the service sends them.
function rerankResults(query, documents) {
  const words = String(query).toLowerCase().split(/\s+/).filter(Boolean);
  const results = documents.map((document, index) => {
    const text = String(document).toLowerCase();
    const found = words.filter((w) => text.includes(w)).length;
    return { index, relevance_score: words.length ? found / words.length : 0 };
  });
  return {
    id: "rerank-fake",
    results: results.sort((a, b) => b.relevance_score - a.relevance_score),
  };
}

function defaultReply(path, request) {
  const auth = request.headers.authorization ?? "";
  if (!auth.startsWith("Bearer ") || auth === "Bearer ")
    return {
      status: 401,
      json: { error: { message: "Authentication Fails (no key)", type: "authentication_error" } },
    };
  if (path === "/chat/completions")
    return { status: 200, json: chatCompletion(JSON.stringify(DEFAULT_TRANSLATION)) };
  if (path === "/v1/embeddings")
    return { status: 200, json: embeddings(request.json?.input ?? []) };
  if (path === "/v1/rerank")
    return {
      status: 200,
      json: rerankResults(request.json?.query ?? "", request.json?.documents ?? []),
    };
  return { status: 404, text: "not found" };
}

// Another suite, or another run on the same machine, may still hold the fixed port for a
// while: wait for it.
export async function listenWhenFree(server, port, waitMs = 60_000) {
  const deadline = Date.now() + waitMs;
  for (;;) {
    try {
      await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => {
          server.off("error", reject);
          resolve();
        });
      });
      return;
    } catch (error) {
      if (error.code !== "EADDRINUSE" || Date.now() > deadline) throw error;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
}

const AI_PATHS = new Set(["/chat/completions", "/v1/embeddings", "/v1/rerank"]);

// Forwards one request to the server at base and pipes its answer back.
function forward(base, req, body, res) {
  const outgoing = httpRequest(
    new URL(req.url, base),
    { method: req.method, headers: { ...req.headers, host: new URL(base).host } },
    (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    },
  );
  outgoing.on("error", () => res.destroy());
  outgoing.end(body);
}

export async function startFakeAiServer({
  port = FAKE_AI_PORT,
  waitForPortMs = 60_000,
  passTo,
} = {}) {
  const requests = [];
  const scripted = new Map();
  const hanging = new Set();
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks).toString("utf8");
      let json;
      try {
        json = JSON.parse(body);
      } catch {
        json = undefined;
      }
      const path = new URL(req.url, "http://localhost").pathname;
      if (passTo && !AI_PATHS.has(path) && !scripted.get(path)?.length)
        return forward(passTo, req, body, res);
      const request = { method: req.method, path, headers: req.headers, body, json };
      requests.push(request);
      const reply = scripted.get(path)?.shift() ?? defaultReply(path, request);
      if (reply.hang) {
        hanging.add(res);
        res.on("close", () => hanging.delete(res));
        return;
      }
      const text = reply.json !== undefined ? JSON.stringify(reply.json) : (reply.text ?? "");
      res.writeHead(reply.status ?? 200, {
        "Content-Type": reply.json !== undefined ? "application/json" : "text/plain; charset=utf-8",
      });
      res.end(text);
    });
  });
  await listenWhenFree(server, port, waitForPortMs);
  return {
    url: `http://localhost:${port}`,
    requests,
    // Replies for the next requests to a path, in order.
    queue(path, ...replies) {
      if (!scripted.has(path)) scripted.set(path, []);
      scripted.get(path).push(...replies);
    },
    chatReply: (content, finishReason) => ({
      status: 200,
      json: chatCompletion(content, finishReason),
    }),
    close() {
      for (const res of hanging) res.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

// The fake service for one test, with the DeepSeek key the app needs to call it stored in the
// keychain; both are taken down when the test ends.
export async function startKeyedAiServer(t, options) {
  const service = await startFakeAiServer(options);
  t.after(() => service.close());
  storeKey("deepseek", "sk-e2e");
  t.after(() => clearKey("deepseek"));
  return service;
}
