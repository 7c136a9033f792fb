import { test } from "node:test";
import assert from "node:assert/strict";
import { clearKey, storeKey } from "../lib/keychain.mjs";
import { callInPage, withApp } from "../lib/app.mjs";
import { DEFAULT_TRANSLATION, FAKE_AI_URL, startFakeAiServer } from "../lib/fake-ai-server.mjs";

// The real clients in the real app, through the HTTP bridge, against the fake services.
async function withAiApp(t, body) {
  const service = await startFakeAiServer();
  t.after(() => service.close());
  clearKey("deepseek");
  t.after(() => clearKey("deepseek"));
  await withApp(t, async (app) => {
    await callInPage(app.session, "setServiceBaseUrls", {
      llm: FAKE_AI_URL,
      embedding: FAKE_AI_URL,
    });
    await body({ ...app, service });
  });
}

const MESSAGES = [{ role: "user", content: "hi" }];

test("a selection is translated through the fake LLM service", async (t) => {
  await withAiApp(t, async ({ session, service }) => {
    const result = await callInPage(
      session,
      "translateText",
      "hello world",
      "She said hello world.",
      "sk-e2e",
    );
    assert.deepEqual(result, { ok: true, value: DEFAULT_TRANSLATION });
    assert.equal(service.requests.length, 1);
    const [request] = service.requests;
    assert.equal(request.method, "POST");
    assert.equal(request.path, "/chat/completions");
    assert.equal(request.headers.authorization, "Bearer sk-e2e");
    assert.equal(request.headers["content-type"], "application/json");
    // The body as sent, keys in their order.
    assert.deepEqual(Object.keys(request.json), [
      "model",
      "messages",
      "temperature",
      "max_tokens",
      "response_format",
    ]);
    assert.equal(
      request.json.messages[1].content,
      'Word/phrase: "hello world"\nContext: "She said hello world."\n' +
        'JSON format: {"translation":"中文","partOfSpeech":"noun/verb/adj/adv/phrase","explanation":"简短释义"}',
    );
  });
});

test("a missing key fails before any request, and a stored key is used", async (t) => {
  await withAiApp(t, async ({ session, service }) => {
    const missing = await callInPage(session, "callLlm", "chat", MESSAGES);
    assert.deepEqual(missing, { ok: false, error: "未配置 DeepSeek API Key，请在设置中填写。" });
    assert.deepEqual(await callInPage(session, "translateText", "word", "", ""), missing);
    assert.equal(service.requests.length, 0);

    storeKey("deepseek", "sk-stored");
    const answered = await callInPage(session, "callLlm", "chat", MESSAGES);
    assert.equal(answered.ok, true);
    assert.equal(answered.value.model, "deepseek-v4-flash");
    assert.equal(service.requests[0].headers.authorization, "Bearer sk-stored");
  });
});

test("service errors come back as their messages, busy answers are retried", async (t) => {
  await withAiApp(t, async ({ session, service }) => {
    service.queue("/chat/completions", {
      status: 401,
      json: { error: { message: "Authentication Fails" } },
    });
    assert.deepEqual(await callInPage(session, "translateText", "word", "", "sk-bad"), {
      ok: false,
      error: 'DeepSeek 401: {"error":{"message":"Authentication Fails"}}',
    });

    service.queue(
      "/chat/completions",
      { status: 503, text: "busy" },
      service.chatReply('{"translation":"好"}'),
    );
    const retried = await callInPage(session, "translateText", "fine", "", "sk-e2e");
    assert.deepEqual(retried, { ok: true, value: { translation: "好" } });
    assert.equal(service.requests.length, 3);
  });
});

test("an unanswered request times out and the window stays responsive", async (t) => {
  await withAiApp(t, async ({ session, service }) => {
    // The service never answers: only the client's time limit ends the request.
    service.queue("/chat/completions", { hang: true });
    const pending = callInPage(session, "callLlm", "chat", MESSAGES, {
      apiKey: "k",
      timeoutMs: 1500,
      retryOnTimeout: false,
    });
    // The page answers scripts while the request waits.
    assert.equal(await session.execute("return 1 + 1"), 2);
    assert.deepEqual(await pending, { ok: false, error: "AI 请求超时（2 秒无响应），请重试" });
    assert.equal(service.requests.length, 1);
  });
});

test("texts are embedded through the fake embedding service, in their order", async (t) => {
  await withAiApp(t, async ({ session, service }) => {
    const result = await callInPage(session, "embedTexts", ["a", "bb", "中文"], "sk-sf");
    assert.deepEqual(result, {
      ok: true,
      value: [
        [1, 0, 97 % 97],
        [2, 1, 196 % 97],
        [2, 2, (20013 + 25991) % 97],
      ],
    });
    const [request] = service.requests;
    assert.equal(request.path, "/v1/embeddings");
    assert.equal(request.headers.authorization, "Bearer sk-sf");
    assert.equal(
      request.body,
      '{"model":"BAAI/bge-m3","input":["a","bb","中文"],"encoding_format":"float"}',
    );
  });
});
