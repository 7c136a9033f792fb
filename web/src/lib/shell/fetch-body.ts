// GET requests that cannot hang or flood the page: the whole exchange, body included, ends
// within a time limit, and the body is read up to a size limit (so a huge or endless answer
// neither fills the memory nor freezes the page while it is parsed).

export type FetchImpl = (url: string, init?: RequestInit) => Promise<Response>;

export interface FetchedBody {
  status: number;
  headers: Headers;
  // The address the answer came from, after redirects.
  url: string;
  bytes: Uint8Array;
}

export interface FetchBodyOptions {
  headers: Record<string, string>;
  limitMs: number;
  maxBytes: number;
  // What the answer is, for the message of one that is too large ("Feed", "Page").
  what: string;
  fetch: FetchImpl;
}

async function readCapped(
  response: Response,
  options: FetchBodyOptions,
  expired: Promise<never>,
): Promise<Uint8Array> {
  const reader = response.body?.getReader();
  if (!reader) return new Uint8Array(0);
  const chunks: Uint8Array[] = [];
  let size = 0;
  try {
    for (;;) {
      // Raced against the time limit: not every body stops when its request is aborted.
      const { done, value } = await Promise.race([reader.read(), expired]);
      if (done) break;
      size += value.length;
      if (size > options.maxBytes)
        throw new Error(
          `${options.what} too large: more than ${Math.round(options.maxBytes / (1024 * 1024))} MB`,
        );
      chunks.push(value);
    }
  } catch (e) {
    // Best effort: the read's own failure is what the caller hears.
    reader.cancel().catch(() => {});
    throw e;
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  return bytes;
}

export async function fetchBody(url: string, options: FetchBodyOptions): Promise<FetchedBody> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      // Rejected first, so the limit and not the abort it causes is what the caller sees.
      reject(new Error(`Request timed out after ${options.limitMs / 1000} s`));
      controller.abort();
    }, options.limitMs);
  });
  // Seen through the races below; a limit reached after they ended is nobody's failure.
  expired.catch(() => {});
  try {
    const response = await Promise.race([
      options.fetch(url, { method: "GET", headers: options.headers, signal: controller.signal }),
      expired,
    ]);
    const bytes = await readCapped(response, options, expired);
    return { status: response.status, headers: response.headers, url: response.url || url, bytes };
  } finally {
    clearTimeout(timer);
  }
}
