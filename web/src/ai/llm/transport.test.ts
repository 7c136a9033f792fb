import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, outcomeOf, settle, type FetchStep } from "../../../test/fake-fetch";
import { fetchWithRetry, type FetchRetryOptions } from "./transport";

const REQUEST = { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" };
const ok: FetchStep = { status: 200, body: "fine" };
const busy = (status: number): FetchStep => ({ status, body: `busy ${status}` });
const down: FetchStep = { networkError: "Failed to fetch" };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the transport's retries", () => {
  // at: the fake clock at each attempt, from the call's start.
  const cases: {
    name: string;
    steps: FetchStep[];
    options?: FetchRetryOptions;
    at: number[];
    status?: number;
    error?: string;
  }[] = [
    {
      name: "503, 503, 200 succeeds after 500 and 1,000 ms",
      steps: [busy(503), busy(503), ok],
      at: [0, 500, 1500],
      status: 200,
    },
    { name: "429 is retried", steps: [busy(429), ok], at: [0, 500], status: 200 },
    {
      name: "three 503 answers return the third",
      steps: [busy(503), busy(503), busy(503)],
      at: [0, 500, 1500],
      status: 503,
    },
    { name: "400 is returned at once", steps: [busy(400)], at: [0], status: 400 },
    { name: "404 is returned at once", steps: [busy(404)], at: [0], status: 404 },
    { name: "a network error is retried", steps: [down, ok], at: [0, 500], status: 200 },
    {
      name: "the last network error is passed on",
      steps: [down, down, down],
      at: [0, 500, 1500],
      error: "Failed to fetch",
    },
    {
      name: "retries 0 makes one attempt",
      steps: [busy(500)],
      options: { retries: 0 },
      at: [0],
      status: 500,
    },
    {
      name: "a timed-out attempt is retried",
      steps: ["hang", ok],
      options: { timeoutMs: 1000 },
      at: [0, 1500],
      status: 200,
    },
    {
      name: "three time-outs end in the time-out message",
      steps: ["hang", "hang", "hang"],
      at: [0, 60_500, 121_500],
      error: "AI 请求超时（60 秒无响应），请重试",
    },
    {
      name: "1,500 ms without retry on time-out rounds to 2 seconds",
      steps: ["hang"],
      options: { timeoutMs: 1500, retryOnTimeout: false },
      at: [0],
      error: "AI 请求超时（2 秒无响应），请重试",
    },
    {
      name: "retryOnTimeout false still retries a network error",
      steps: [down, "hang"],
      options: { timeoutMs: 2400, retryOnTimeout: false },
      at: [0, 500],
      error: "AI 请求超时（2 秒无响应），请重试",
    },
  ];

  it.each(cases)("$name", async ({ steps, options, at, status, error }) => {
    const fake = installFakeFetch(steps);
    const start = Date.now();
    const outcome = await settle(fetchWithRetry("http://x.test/c", REQUEST, options));
    expect(fake.requests.map((r) => r.at - start)).toEqual(at);
    if (error) expect(outcome).toMatchObject({ ok: false, error: { message: error } });
    else expect(outcome.ok && outcome.value.status).toBe(status);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("sends method, headers and body unchanged and cancels the bodies of dropped answers", async () => {
    const fake = installFakeFetch([busy(502), busy(503), ok]);
    const outcome = await settle(fetchWithRetry("http://x.test/c", REQUEST));
    expect(outcome.ok && (await outcome.value.text())).toBe("fine");
    expect(fake.requests[2]).toMatchObject({
      url: "http://x.test/c",
      method: "POST",
      headers: REQUEST.headers,
      body: "{}",
    });
    expect(fake.cancelledBodies).toBe(2);
  });

  it("times only the response head, not the body", async () => {
    installFakeFetch([{ status: 200, body: "late", bodyDelayMs: 5000 }]);
    const outcome = await settle(
      fetchWithRetry("http://x.test/c", REQUEST, { timeoutMs: 1000 }).then((r) => r.text()),
    );
    expect(outcome).toEqual({ ok: true, value: "late" });
  });
});

describe("the caller's abort signal", () => {
  it('fails with AbortError "Aborted" before sending when already aborted', async () => {
    const fake = installFakeFetch([ok]);
    const controller = new AbortController();
    controller.abort();
    const outcome = await settle(
      fetchWithRetry("http://x.test/c", REQUEST, { signal: controller.signal }),
    );
    expect(outcome).toMatchObject({ ok: false, error: { name: "AbortError", message: "Aborted" } });
    expect(fake.requests).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("passes an abort during an attempt on at once, without retry", async () => {
    const fake = installFakeFetch(["hang", ok]);
    const controller = new AbortController();
    let endedAt = -1;
    const start = Date.now();
    const outcome = outcomeOf(
      fetchWithRetry("http://x.test/c", REQUEST, { signal: controller.signal }).finally(
        () => (endedAt = Date.now()),
      ),
    );
    await vi.advanceTimersByTimeAsync(100);
    controller.abort();
    await vi.runAllTimersAsync();
    const result = await outcome;
    // The send's own abort error, not the "Aborted" of a later attempt.
    expect(result).toMatchObject({
      ok: false,
      error: { name: "AbortError", message: "Request cancelled" },
    });
    expect(endedAt - start).toBe(100);
    expect(fake.requests).toHaveLength(1);
    expect(fake.requests[0]!.signal?.aborted).toBe(true);
  });

  it("stops at the next attempt when aborted during the back-off", async () => {
    const fake = installFakeFetch([busy(503), ok]);
    const controller = new AbortController();
    const outcome = outcomeOf(
      fetchWithRetry("http://x.test/c", REQUEST, { signal: controller.signal }),
    );
    await vi.advanceTimersByTimeAsync(100);
    controller.abort();
    await vi.runAllTimersAsync();
    expect(await outcome).toMatchObject({
      ok: false,
      error: { name: "AbortError", message: "Aborted" },
    });
    expect(fake.requests).toHaveLength(1);
  });

  it("is subscribed to per attempt and unsubscribed when each attempt ends", async () => {
    installFakeFetch([busy(503), down, ok]);
    const { signal } = new AbortController();
    const added = vi.spyOn(signal, "addEventListener");
    const removed = vi.spyOn(signal, "removeEventListener");
    const outcome = await settle(fetchWithRetry("http://x.test/c", REQUEST, { signal }));
    expect(outcome.ok).toBe(true);
    expect(added).toHaveBeenCalledTimes(3);
    expect(removed.mock.calls.map((c) => c[1])).toEqual(added.mock.calls.map((c) => c[1]));
  });
});
