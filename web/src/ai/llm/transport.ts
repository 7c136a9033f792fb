// The transport of the LLM client: one request through appFetch with a per-attempt time-out
// on the response head and bounded retries of busy answers and failed sends.
import { appFetch } from "@/lib/shell";

export interface FetchRetryOptions {
  timeoutMs?: number;
  retries?: number;
  signal?: AbortSignal;
  retryOnTimeout?: boolean;
}

export interface RetryRequest {
  method: string;
  headers: Record<string, string>;
  body?: string;
}

const DEFAULT_TIMEOUT_MS = 60_000;
const DEFAULT_RETRIES = 2;

export function abortError(): Error {
  const error = new Error("Aborted");
  error.name = "AbortError";
  return error;
}

export function isRetryableStatus(status: number): boolean {
  return status === 429 || status >= 500;
}

// 500 ms after attempt 0, then doubling.
export function backOff(attempt: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 500 * 2 ** attempt));
}

// A dropped response's body is cancelled so the bridge frees what it holds for it.
export function discardBody(response: Response): void {
  // A body already closed or failed has nothing left to free.
  response.body?.cancel().catch(() => {});
}

// Without a time-out: sends until an answer that is not busy comes, retrying failed sends
// and busy answers (429, 5xx) up to `retries` times; the last failed send is thrown, the
// last answer returned whatever its status.
export async function sendWithRetries(
  url: string,
  init: RetryRequest,
  retries: number,
): Promise<Response> {
  for (let attempt = 0; ; attempt++) {
    let response: Response;
    try {
      response = await appFetch(url, init);
    } catch (error) {
      if (attempt >= retries) throw error;
      await backOff(attempt);
      continue;
    }
    if (!isRetryableStatus(response.status) || attempt >= retries) return response;
    discardBody(response);
    await backOff(attempt);
  }
}

export async function fetchWithRetry(
  url: string,
  request: RetryRequest,
  options: FetchRetryOptions = {},
): Promise<Response> {
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const retries = options.retries ?? DEFAULT_RETRIES;
  const retryOnTimeout = options.retryOnTimeout ?? true;
  const signal = options.signal;

  for (let attempt = 0; ; attempt++) {
    const controller = new AbortController();
    // Told apart from the caller's abort by this flag: both reach us as the same cancel error.
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, timeoutMs);
    if (signal?.aborted) {
      clearTimeout(timer);
      throw abortError();
    }
    const onAbort = () => controller.abort();
    signal?.addEventListener("abort", onAbort);

    let response: Response;
    try {
      response = await appFetch(url, { ...request, signal: controller.signal });
    } catch (error) {
      if (signal?.aborted) throw error;
      if (attempt < retries && !(timedOut && !retryOnTimeout)) {
        await backOff(attempt);
        continue;
      }
      if (timedOut)
        throw new Error(`AI 请求超时（${Math.round(timeoutMs / 1000)} 秒无响应），请重试`, {
          cause: error,
        });
      throw error;
    } finally {
      // The body is read after this, untimed and no longer tied to the caller's signal.
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
    }

    if (isRetryableStatus(response.status) && attempt < retries) {
      discardBody(response);
      await backOff(attempt);
      continue;
    }
    return response;
  }
}
