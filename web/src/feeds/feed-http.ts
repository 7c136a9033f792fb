// The feed engine's requests: every one has a time limit that covers the body too, bodies are
// read up to a size limit (so a huge or endless answer neither fills the memory nor freezes
// the page while it is parsed), and text is decoded by the encoding the answer declares,
// else the one the detector finds.
import { appFetch } from "@/lib/shell";
import { contentTypeCharset, decodeText, xmlDeclaredEncoding } from "@/lib/shell/text-decoding";

export const FEED_USER_AGENT = "Vantle/1.0";
const FETCH_LIMIT_MS = 15_000;
// Well above the largest real feeds (long podcast histories run to a few megabytes).
const MAX_FEED_BYTES = 10 * 1024 * 1024;

export type FetchImpl = (url: string, init?: RequestInit) => Promise<Response>;

export const defaultFetch: FetchImpl = (url, init) => appFetch(url, init);

interface FetchedBody {
  status: number;
  headers: Headers;
  // The address the answer came from, after redirects.
  url: string;
  bytes: Uint8Array;
}

async function readCapped(
  response: Response,
  maxBytes: number,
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
      if (size > maxBytes)
        throw new Error(`Feed too large: more than ${Math.round(maxBytes / (1024 * 1024))} MB`);
      chunks.push(value);
    }
  } catch (e) {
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

// A GET whose whole exchange, body included, must end within `limitMs`.
export async function fetchBody(
  url: string,
  options: { headers: Record<string, string>; limitMs: number; maxBytes: number; fetch: FetchImpl },
): Promise<FetchedBody> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      // Rejected first, so the limit and not the abort it causes is what the caller sees.
      reject(new Error(`Request timed out after ${options.limitMs / 1000} s`));
      controller.abort();
    }, options.limitMs);
  });
  expired.catch(() => {});
  try {
    const response = await Promise.race([
      options.fetch(url, { method: "GET", headers: options.headers, signal: controller.signal }),
      expired,
    ]);
    const bytes = await readCapped(response, options.maxBytes, expired);
    return { status: response.status, headers: response.headers, url: response.url || url, bytes };
  } finally {
    clearTimeout(timer);
  }
}

export interface FetchedText {
  status: number;
  headers: Headers;
  url: string;
  // The document's own address, against which its relative links resolve: its
  // Content-Location when it names one, else where it came from.
  base: string;
  text: string;
}

function documentBase(url: string, headers: Headers): string {
  const location = headers.get("content-location")?.trim();
  if (!location) return url;
  try {
    return new URL(location, url).href;
  } catch {
    return url;
  }
}

// A feed or page request: the feed user agent (and any validators), the fetch time limit,
// the feed size limit, and the body as text.
export async function fetchFeedText(
  url: string,
  fetch: FetchImpl = defaultFetch,
  headers: Record<string, string> = {},
): Promise<FetchedText> {
  const answer = await fetchBody(url, {
    headers: { "User-Agent": FEED_USER_AGENT, ...headers },
    limitMs: FETCH_LIMIT_MS,
    maxBytes: MAX_FEED_BYTES,
    fetch,
  });
  // A byte-order mark first, then the charset of the content type, the XML declaration,
  // else the detector.
  const text = await decodeText(answer.bytes, [
    contentTypeCharset(answer.headers.get("content-type")),
    xmlDeclaredEncoding(answer.bytes),
  ]);
  const base = documentBase(answer.url, answer.headers);
  return { status: answer.status, headers: answer.headers, url: answer.url, base, text };
}

export function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}
