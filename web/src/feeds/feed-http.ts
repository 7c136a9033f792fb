// The feed engine's requests: each with a time limit that covers the body too and a size
// limit, and text decoded by the encoding the answer declares, else the one the detector
// finds.
import { appFetch } from "@/lib/shell";
import { fetchBody, type FetchImpl } from "@/lib/shell/fetch-body";
import { contentTypeCharset, decodeText, xmlDeclaredEncoding } from "@/lib/shell/text-decoding";

export const FEED_USER_AGENT = "Vantle/1.0";
const FETCH_LIMIT_MS = 15_000;
// Well above the largest real feeds (long podcast histories run to a few megabytes).
const MAX_FEED_BYTES = 10 * 1024 * 1024;

export const defaultFetch: FetchImpl = (url, init) => appFetch(url, init);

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
    what: "Feed",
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
