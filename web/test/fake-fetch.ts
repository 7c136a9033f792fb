// A scripted stand-in for the page's fetch (what appFetch uses outside the shell), for
// client tests that run under fake timers. Each request takes the next step of the script;
// every request is recorded with the fake clock's time.
import { vi } from "vitest";

export type FetchStep =
  // bodyDelayMs: the body arrives that long after the head.
  | { status: number; body?: string; headers?: Record<string, string>; bodyDelayMs?: number }
  | { networkError: string }
  // No answer until the request is aborted.
  | "hang";

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string;
  at: number;
  signal: AbortSignal | undefined;
}

export interface FakeFetch {
  requests: RecordedRequest[];
  // Bodies of dropped responses that were cancelled.
  cancelledBodies: number;
  // Steps still to come.
  remaining(): number;
}

// What appFetch rejects with when its request is aborted, as the HTTP bridge does.
function abortReason(): Error {
  const error = new Error("Request cancelled");
  error.name = "AbortError";
  return error;
}

export function installFakeFetch(steps: FetchStep[]): FakeFetch {
  const script = [...steps];
  const fake: FakeFetch = { requests: [], cancelledBodies: 0, remaining: () => script.length };
  const fetchStub = (input: string | URL | Request, init: RequestInit = {}): Promise<Response> => {
    const signal = init.signal ?? undefined;
    fake.requests.push({
      url: String(input),
      method: init.method ?? "GET",
      headers: { ...(init.headers as Record<string, string>) },
      body: typeof init.body === "string" ? init.body : "",
      at: Date.now(),
      signal,
    });
    const step = script.shift();
    if (step === undefined) return Promise.reject(new Error(`unexpected request ${String(input)}`));
    if (signal?.aborted) return Promise.reject(abortReason());
    if (step === "hang")
      return new Promise((_, reject) =>
        signal?.addEventListener("abort", () => reject(abortReason())),
      );
    if ("networkError" in step) return Promise.reject(new TypeError(step.networkError));
    const body = new ReadableStream<Uint8Array>({
      async start(controller) {
        if (step.bodyDelayMs) await new Promise((resolve) => setTimeout(resolve, step.bodyDelayMs));
        controller.enqueue(new TextEncoder().encode(step.body ?? ""));
        controller.close();
      },
      cancel() {
        fake.cancelledBodies++;
      },
    });
    return Promise.resolve(new Response(body, { status: step.status, headers: step.headers }));
  };
  vi.stubGlobal("fetch", vi.fn(fetchStub));
  return fake;
}

export const jsonStep = (status: number, value: unknown): FetchStep => ({
  status,
  body: JSON.stringify(value),
  headers: { "Content-Type": "application/json" },
});

// A chat-completions answer with one choice.
export function chatAnswer(
  content: string | null,
  finishReason = "stop",
  extra: Record<string, unknown> = {},
): FetchStep {
  return jsonStep(200, {
    id: "x",
    object: "chat.completion",
    choices: [{ index: 0, message: { role: "assistant", content }, finish_reason: finishReason }],
    ...extra,
  });
}

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: Error };

// How the promise ends, without an unhandled rejection meanwhile.
export function outcomeOf<T>(promise: Promise<T>): Promise<Outcome<T>> {
  return promise.then(
    (value) => ({ ok: true as const, value }),
    (error: Error) => ({ ok: false as const, error }),
  );
}

// Runs the fake clock until nothing is pending and reports how the promise ended.
export async function settle<T>(promise: Promise<T>): Promise<Outcome<T>> {
  const outcome = outcomeOf(promise);
  await vi.runAllTimersAsync();
  return outcome;
}
