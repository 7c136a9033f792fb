import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setServiceBaseUrls } from "@/config/services";
import { installFakeFetch, jsonStep, settle, type FetchStep } from "../../test/fake-fetch";
import { embedText, embedTexts } from "./embedding";

const item = (index: number | undefined, embedding: number[]) =>
  index === undefined ? { embedding } : { index, embedding };
const answer = (...items: unknown[]): FetchStep =>
  jsonStep(200, { object: "list", data: items, model: "BAAI/bge-m3" });
const busy: FetchStep = { status: 503, body: "overloaded" };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setServiceBaseUrls(null);
});

describe("embedTexts", () => {
  it("sends all texts in one request and returns the vectors in the texts' order", async () => {
    const fake = installFakeFetch([answer(item(2, [2]), item(0, [0]), item(1, [1]))]);
    const outcome = await settle(embedTexts(["a", "b", "c"], "sk-e"));
    expect(outcome).toEqual({ ok: true, value: [[0], [1], [2]] });
    expect(fake.requests).toEqual([
      expect.objectContaining({
        url: "https://api.siliconflow.cn/v1/embeddings",
        method: "POST",
        headers: { Authorization: "Bearer sk-e", "Content-Type": "application/json" },
        body: '{"model":"BAAI/bge-m3","input":["a","b","c"],"encoding_format":"float"}',
      }),
    ]);
  });

  it("counts a missing index as 0 and keeps equal indexes in the service's order", async () => {
    installFakeFetch([answer(item(1, [1]), item(undefined, [0, 1]), item(0, [0, 2]))]);
    expect(await settle(embedTexts(["a", "b", "c"], "k"))).toEqual({
      ok: true,
      value: [[0, 1], [0, 2], [1]],
    });
  });

  it.each([
    {
      name: "two vectors for three texts",
      step: answer(item(0, [0]), item(1, [1])),
      error: "[embedding] 返回向量数量不匹配：期望 3，实际 2",
    },
    {
      name: "no data",
      step: jsonStep(200, { object: "list" }),
      error: "[embedding] 返回向量数量不匹配：期望 3，实际 0",
    },
    {
      name: "data that is not a list",
      step: jsonStep(200, { data: { 0: [1] } }),
      error: "[embedding] 返回向量数量不匹配：期望 3，实际 0",
    },
  ])("fails with the count error for $name", async ({ step, error }) => {
    installFakeFetch([step]);
    expect(await settle(embedTexts(["a", "b", "c"], "k"))).toMatchObject({
      ok: false,
      error: { message: error },
    });
  });

  // at: the fake clock at each attempt.
  it.each([
    {
      name: "four 503 answers end in the HTTP error",
      steps: [busy, busy, busy, busy],
      at: [0, 500, 1500, 3500],
      error: "siliconflow 503: overloaded",
    },
    {
      name: "a 200 on the fourth attempt succeeds",
      steps: [busy, { status: 429 }, busy, answer(item(0, [9]))],
      at: [0, 500, 1500, 3500],
    },
    {
      name: "network errors are retried",
      steps: [{ networkError: "down" }, answer(item(0, [9]))],
      at: [0, 500],
    },
    {
      name: "the last network error is passed on",
      steps: Array(4).fill({ networkError: "down" }),
      at: [0, 500, 1500, 3500],
      error: "down",
    },
    {
      name: "401 is not retried",
      steps: [{ status: 401, body: "x".repeat(130) }],
      at: [0],
      error: `siliconflow 401: ${"x".repeat(120)}`,
    },
    {
      name: "a body that is not JSON is not retried",
      steps: [{ status: 200, body: "oops" }],
      at: [0],
      error: "JSON",
    },
  ])("$name", async ({ steps, at, error }) => {
    const fake = installFakeFetch(steps);
    const start = Date.now();
    const outcome = await settle(embedTexts(["a"], "k"));
    expect(fake.requests.map((r) => r.at - start)).toEqual(at);
    if (error) expect(!outcome.ok && outcome.error.message).toContain(error);
    else expect(outcome).toEqual({ ok: true, value: [[9]] });
  });

  it("sends nothing for no texts", async () => {
    const fake = installFakeFetch([]);
    expect(await settle(embedTexts([], "k"))).toEqual({ ok: true, value: [] });
    expect(fake.requests).toHaveLength(0);
  });

  it("embedText sends a list of one text and returns its vector, at the configured address", async () => {
    setServiceBaseUrls({ embedding: "http://localhost:3001" });
    const fake = installFakeFetch([answer(item(0, [0.25, -1]))]);
    expect(await settle(embedText("hello", ""))).toEqual({ ok: true, value: [0.25, -1] });
    expect(fake.requests[0]).toMatchObject({
      url: "http://localhost:3001/v1/embeddings",
      headers: { Authorization: "Bearer " },
      body: '{"model":"BAAI/bge-m3","input":["hello"],"encoding_format":"float"}',
    });
  });
});
