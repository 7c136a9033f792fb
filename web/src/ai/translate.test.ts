import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chatAnswer, installFakeFetch, settle } from "../../test/fake-fetch";
import { translateText, translationTokenLimit } from "./translate";

const readApiKey = vi.hoisted(() => vi.fn(async () => "sk-stored"));
vi.mock("@/ai/api-keys", () => ({ readApiKey }));

const SYSTEM = "You are an English reading assistant. Respond ONLY with valid JSON, no markdown.";
const SHORT_FORMAT =
  'JSON format: {"translation":"中文","partOfSpeech":"noun/verb/adj/adv/phrase","explanation":"简短释义"}';
const LONG_FORMAT = 'JSON format: {"translation":"中文翻译","partOfSpeech":"","explanation":""}';
const OK = '{"translation":"你好","partOfSpeech":"noun","explanation":"问候"}';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function sentBody(text: string, context: string) {
  const fake = installFakeFetch([chatAnswer(OK)]);
  await settle(translateText(text, context, "sk-t"));
  return JSON.parse(fake.requests[0]!.body);
}

describe("the translation prompt", () => {
  const context = "c".repeat(250);
  it.each([
    {
      name: "four words with single and multiple blanks take the short form",
      text: "a  b c\td",
      short: true,
    },
    { name: "five words take the long form", text: "a b c d e", short: false },
    { name: "blanks around a word stay inside the quotes", text: "  word  ", short: true },
    {
      name: "a Chinese sentence without blanks is one piece",
      text: "这是一个没有空格的中文句子。",
      short: true,
    },
    { name: "an empty text is one piece", text: "", short: true },
  ])("$name", async ({ text, short }) => {
    const body = await sentBody(text, context);
    const user = short
      ? [`Word/phrase: "${text}"`, `Context: "${"c".repeat(200)}"`, SHORT_FORMAT].join("\n")
      : [`Sentence: "${text}"`, LONG_FORMAT].join("\n");
    expect(body).toEqual({
      model: "deepseek-v4-flash",
      messages: [
        { role: "system", content: SYSTEM },
        { role: "user", content: user },
      ],
      temperature: 0.3,
      max_tokens: translationTokenLimit(text),
      response_format: { type: "json_object" },
    });
  });

  it.each([
    [0, 256],
    [113, 256],
    [114, 257],
    [1000, 1320],
    [3312, 4095],
    [3313, 4096],
    [20000, 4096],
  ])("a text of %i characters gets a token limit of %i", (length, limit) => {
    expect(translationTokenLimit("x".repeat(length))).toBe(limit);
  });

  it("fails with NoApiKeyError for an empty key without reading the keychain", async () => {
    const fake = installFakeFetch([]);
    const outcome = await settle(translateText("word", "", ""));
    expect(outcome).toMatchObject({ ok: false, error: { name: "NoApiKeyError" } });
    expect(readApiKey).not.toHaveBeenCalled();
    expect(fake.requests).toHaveLength(0);
  });
});

describe("the translation answer", () => {
  it.each([
    {
      name: "valid JSON is passed on as parsed",
      content: OK,
      finish: "stop",
      result: JSON.parse(OK),
    },
    {
      name: "valid JSON cut at the token limit is marked truncated",
      content: '{"translation":"长","extra":1}',
      finish: "length",
      result: { translation: "长", extra: 1, truncated: true },
    },
    {
      name: "an answer cut inside the value is rescued and decoded",
      content: '{"translation":"他说\\"好\\"，然后\\n离开',
      finish: "length",
      result: { translation: '他说"好"，然后\n离开', truncated: true },
    },
    {
      name: "a rescued value stops at its closing quote",
      content: '{"translation" : "完整", "partOfSpeech": "no',
      finish: "stop",
      result: { translation: "完整", truncated: true },
    },
    {
      name: "a value whose escapes cannot be decoded is used as it is",
      content: '{"translation":"半个\\u12',
      finish: "length",
      result: { translation: "半个\\u12", truncated: true },
    },
    {
      name: "JSON that is not an object goes to the rescue path",
      content: '"translation": "字符串"',
      finish: "stop",
      result: { translation: "字符串", truncated: true },
    },
  ])("$name", async ({ content, finish, result }) => {
    installFakeFetch([chatAnswer(content, finish)]);
    expect(await settle(translateText("word", "ctx", "k"))).toStrictEqual({
      ok: true,
      value: result,
    });
  });

  it.each([
    { name: "an empty answer", content: "", error: "Empty response" },
    { name: "no content at all", content: null, error: "Empty response" },
    {
      name: "an answer cut before the value",
      content: '{"translation":',
      error: "翻译解析失败，请重试",
    },
    { name: "a blank rescued value", content: '{"translation":"  ', error: "翻译解析失败，请重试" },
    { name: "JSON null", content: "null", error: "翻译解析失败，请重试" },
  ])("fails for $name", async ({ content, error }) => {
    installFakeFetch([chatAnswer(content, "length")]);
    expect(await settle(translateText("word", "ctx", "k"))).toMatchObject({
      ok: false,
      error: { message: error },
    });
  });

  it("passes service errors on unchanged", async () => {
    installFakeFetch([{ status: 401, body: "Authentication Fails" }]);
    expect(await settle(translateText("word", "ctx", "bad"))).toMatchObject({
      ok: false,
      error: { message: "DeepSeek 401: Authentication Fails" },
    });
  });
});
