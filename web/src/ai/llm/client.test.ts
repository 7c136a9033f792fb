import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setServiceBaseUrls } from "@/config/services";
import {
  chatAnswer,
  installFakeFetch,
  jsonStep,
  settle,
  type FetchStep,
} from "../../../test/fake-fetch";
import { callLlm, NoApiKeyError, type ChatMessage, type LlmCallOptions } from ".";

const readApiKey = vi.hoisted(() =>
  vi.fn<(provider: string, legacy?: string) => Promise<string>>(),
);
vi.mock("@/ai/api-keys", () => ({ readApiKey }));

const MESSAGES: ChatMessage[] = [
  { role: "system", content: "s" },
  { role: "user", content: "u" },
];

beforeEach(() => {
  vi.useFakeTimers();
  readApiKey.mockReset().mockResolvedValue("sk-stored");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setServiceBaseUrls(null);
});

describe("callLlm's key", () => {
  it("reads the stored DeepSeek key and sends it as a bearer token", async () => {
    const fake = installFakeFetch([chatAnswer("hi")]);
    const outcome = await settle(callLlm("chat", MESSAGES));
    expect(outcome).toMatchObject({
      ok: true,
      value: { content: "hi", model: "deepseek-v4-flash" },
    });
    expect(readApiKey).toHaveBeenCalledWith("deepseek", "deepseek_api_key");
    expect(fake.requests[0]).toMatchObject({
      url: "https://api.deepseek.com/chat/completions",
      method: "POST",
      headers: { Authorization: "Bearer sk-stored", "Content-Type": "application/json" },
    });
  });

  it.each([
    {
      name: "an empty key in the options, even with a key stored",
      options: { apiKey: "" },
      stored: "sk-stored",
      reads: 0,
    },
    { name: "no key stored", options: {}, stored: "", reads: 1 },
  ])("fails with NoApiKeyError before any request: $name", async ({ options, stored, reads }) => {
    readApiKey.mockResolvedValue(stored);
    const fake = installFakeFetch([]);
    const outcome = await settle(callLlm("translate", MESSAGES, options));
    expect(outcome.ok).toBe(false);
    const error = !outcome.ok && outcome.error;
    expect(error).toBeInstanceOf(NoApiKeyError);
    expect(error).toMatchObject({
      name: "NoApiKeyError",
      message: "未配置 DeepSeek API Key，请在设置中填写。",
    });
    expect(readApiKey).toHaveBeenCalledTimes(reads);
    expect(fake.requests).toHaveLength(0);
  });

  it("uses a key passed in the options without reading the keychain", async () => {
    const fake = installFakeFetch([chatAnswer("hi")]);
    await settle(callLlm("translate", MESSAGES, { apiKey: "sk-given" }));
    expect(readApiKey).not.toHaveBeenCalled();
    expect(fake.requests[0]!.headers.Authorization).toBe("Bearer sk-given");
  });

  it("refuses a task outside the catalogue before any request", async () => {
    const fake = installFakeFetch([]);
    const outcome = await settle(callLlm("toString" as never, MESSAGES, { apiKey: "k" }));
    expect(outcome.ok).toBe(false);
    expect(fake.requests).toHaveLength(0);
  });

  it("routes light and heavy tasks to their models", async () => {
    const fake = installFakeFetch([chatAnswer("a"), chatAnswer("b")]);
    const light = await settle(callLlm("transcriptClean", MESSAGES, { apiKey: "k" }));
    const heavy = await settle(callLlm("research", MESSAGES, { apiKey: "k" }));
    expect([light.ok && light.value.model, heavy.ok && heavy.value.model]).toEqual([
      "deepseek-v4-flash",
      "deepseek-v4-pro",
    ]);
    expect(fake.requests.map((r) => JSON.parse(r.body).model)).toEqual([
      "deepseek-v4-flash",
      "deepseek-v4-pro",
    ]);
  });

  it("sends to the base address of the configuration", async () => {
    setServiceBaseUrls({ llm: "http://localhost:3001" });
    const fake = installFakeFetch([chatAnswer("hi")]);
    await settle(callLlm("chat", MESSAGES, { apiKey: "k" }));
    expect(fake.requests[0]!.url).toBe("http://localhost:3001/chat/completions");
  });
});

describe("the request body", () => {
  const tools = [{ type: "function", function: { name: "search", parameters: {} } }];
  const cases: { name: string; options: LlmCallOptions; body: string }[] = [
    {
      name: "model and messages only",
      options: {},
      body: '{"model":"deepseek-v4-flash","messages":[{"role":"system","content":"s"},{"role":"user","content":"u"}]}',
    },
    {
      name: "thinking true drops the temperature",
      options: { temperature: 0.3, thinking: true, maxTokens: 100 },
      body: '{"model":"deepseek-v4-flash","messages":M,"thinking":{"type":"enabled"},"max_tokens":100}',
    },
    {
      name: "thinking false keeps the temperature",
      options: { temperature: 0.3, thinking: false },
      body: '{"model":"deepseek-v4-flash","messages":M,"thinking":{"type":"disabled"},"temperature":0.3}',
    },
    {
      name: "every key in order",
      options: {
        parallelToolCalls: false,
        toolChoice: "auto",
        tools,
        responseFormat: "json",
        maxTokens: 256,
        temperature: 0,
        thinking: false,
      },
      body:
        '{"model":"deepseek-v4-flash","messages":M,"thinking":{"type":"disabled"},"temperature":0,"max_tokens":256,' +
        '"response_format":{"type":"json_object"},"tools":' +
        JSON.stringify(tools) +
        ',"tool_choice":"auto","parallel_tool_calls":false}',
    },
    {
      name: "a response format other than json sends nothing",
      options: { responseFormat: "text" },
      body: '{"model":"deepseek-v4-flash","messages":M}',
    },
    {
      name: "thinking with tool choice auto is sent",
      options: { thinking: true, toolChoice: "auto" },
      body: '{"model":"deepseek-v4-flash","messages":M,"thinking":{"type":"enabled"},"tool_choice":"auto"}',
    },
  ];

  it.each(cases)("$name", async ({ options, body }) => {
    const fake = installFakeFetch([chatAnswer("ok")]);
    await settle(callLlm("chat", MESSAGES, { ...options, apiKey: "k" }));
    expect(fake.requests[0]!.body).toBe(body.replace("M", JSON.stringify(MESSAGES)));
  });

  it.each([
    { toolChoice: "required" },
    { toolChoice: { type: "function", function: { name: "search" } } },
  ])(
    "refuses thinking with a forced tool choice $toolChoice before sending",
    async ({ toolChoice }) => {
      const fake = installFakeFetch([]);
      const outcome = await settle(
        callLlm("chat", MESSAGES, { apiKey: "k", thinking: true, toolChoice }),
      );
      expect(outcome).toMatchObject({
        ok: false,
        error: { message: "DeepSeek 不支持 thinking + 强制 tool_choice 同时使用，请关闭 thinking" },
      });
      expect(fake.requests).toHaveLength(0);
    },
  );
});

describe("callLlm's answers and errors", () => {
  const long = (tag: string) => tag + "é".repeat(150);
  const cases: {
    name: string;
    steps: FetchStep[];
    options?: LlmCallOptions;
    error: string;
    attempts: number;
  }[] = [
    {
      name: "three 503 answers end in the HTTP error with 120 characters of the third body",
      steps: [503, 503, 503].map((status, i) => ({ status, body: long(`body${i}:`) })),
      error: "DeepSeek 503: " + long("body2:").slice(0, 120),
      attempts: 3,
    },
    {
      name: "401 is not retried",
      steps: [{ status: 401, body: '{"error":"bad key"}' }],
      error: 'DeepSeek 401: {"error":"bad key"}',
      attempts: 1,
    },
    {
      name: "402 with an empty body",
      steps: [{ status: 402 }],
      error: "DeepSeek 402: ",
      attempts: 1,
    },
    {
      name: "the time-out options reach the transport",
      steps: ["hang"],
      options: { timeoutMs: 1500, retryOnTimeout: false },
      error: "AI 请求超时（2 秒无响应），请重试",
      attempts: 1,
    },
    {
      name: "an answer that is not JSON",
      steps: [{ status: 200, body: "<html>" }],
      error: "JSON",
      attempts: 1,
    },
  ];

  it.each(cases)("$name", async ({ steps, options, error, attempts }) => {
    const fake = installFakeFetch(steps);
    const outcome = await settle(callLlm("chat", MESSAGES, { apiKey: "k", ...options }));
    expect(outcome.ok).toBe(false);
    if (!outcome.ok) expect(outcome.error.message).toContain(error);
    expect(fake.requests).toHaveLength(attempts);
  });

  it("does not split a surrogate pair when cutting the error body", async () => {
    installFakeFetch([{ status: 400, body: "x".repeat(119) + "😀tail" }]);
    const outcome = await settle(callLlm("chat", MESSAGES, { apiKey: "k" }));
    expect(!outcome.ok && outcome.error.message).toBe("DeepSeek 400: " + "x".repeat(119));
  });

  it("parses the first choice, usage and tool calls", async () => {
    const toolCalls = [{ id: "c1", type: "function", function: { name: "f", arguments: "{}" } }];
    installFakeFetch([
      jsonStep(200, {
        choices: [
          {
            message: { content: null, tool_calls: toolCalls, reasoning_content: "why" },
            finish_reason: "tool_calls",
          },
          { message: { content: "second" }, finish_reason: "stop" },
        ],
        usage: { prompt_tokens: 10 },
      }),
    ]);
    const outcome = await settle(callLlm("chat", MESSAGES, { apiKey: "k" }));
    expect(outcome.ok && outcome.value).toEqual({
      content: "",
      finishReason: "tool_calls",
      toolCalls,
      reasoningContent: "why",
      usage: { promptTokens: 10, completionTokens: 0, totalTokens: 0 },
      model: "deepseek-v4-flash",
    });
  });

  it("answers with empty content and finish reason when the service sends no choices", async () => {
    installFakeFetch([jsonStep(200, { id: "x" })]);
    const outcome = await settle(callLlm("chat", MESSAGES, { apiKey: "k" }));
    expect(outcome.ok && outcome.value).toEqual({
      content: "",
      finishReason: "",
      model: "deepseek-v4-flash",
    });
  });

  it("turns leaked tool markup into tool calls", async () => {
    installFakeFetch([
      chatAnswer(
        'Let me look.<｜DSML｜invoke name="search"><｜DSML｜parameter name="q">"abc"</｜DSML｜parameter>',
      ),
    ]);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const outcome = await settle(callLlm("chat", MESSAGES, { apiKey: "k" }));
    expect(outcome.ok && outcome.value).toMatchObject({
      content: "Let me look.",
      finishReason: "tool_calls",
      salvaged: true,
      toolCalls: [
        { id: "dsml-salvaged-1", function: { name: "search", arguments: '{"q":"abc"}' } },
      ],
    });
  });
});
