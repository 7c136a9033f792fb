// The web sources' requests. Each has a time limit on the whole exchange and a size limit, so
// a server that accepts the connection and never answers (or never stops) cannot hold an
// import; a page's text is decoded by the encoding it declares, else the detector's.
import { bytesToBase64 } from "@/lib/base64";
import { appFetch } from "@/lib/shell";
import { fetchBody, type FetchedBody } from "@/lib/shell/fetch-body";
import {
  contentTypeCharset,
  decodeText,
  htmlDeclaredEncoding,
  xmlDeclaredEncoding,
} from "@/lib/shell/text-decoding";

const MIB = 1024 * 1024;
export const PAGE_LIMIT_MS = 30_000;
const MAX_PAGE_BYTES = 32 * MIB;
const IMAGE_LIMIT_MS = 15_000;
const MAX_IMAGE_BYTES = 20 * MIB;

// The refusal of what is no text to read (an image, an archive, binary bytes), with the
// media type, or "binary" when the bytes gave it away.
const NOT_A_WEB_PAGE = "NOT_A_WEB_PAGE";

export function isOk(status: number): boolean {
  return status >= 200 && status <= 299;
}

export function fetchPage(url: string, headers: Record<string, string>): Promise<FetchedBody> {
  return fetchBody(url, {
    headers,
    limitMs: PAGE_LIMIT_MS,
    maxBytes: MAX_PAGE_BYTES,
    what: "Page",
    fetch: (u, init) => appFetch(u, init),
  });
}

// The answer's text: its byte-order mark, the Content-Type charset, the page's own
// declaration (an HTML meta or the XML declaration), else the detector's finding.
export function pageText(answer: FetchedBody, kind: "html" | "xml"): Promise<string> {
  const declared =
    kind === "html" ? htmlDeclaredEncoding(answer.bytes) : xmlDeclaredEncoding(answer.bytes);
  return decodeText(answer.bytes, [
    contentTypeCharset(answer.headers.get("content-type")),
    declared,
  ]);
}

// An image as a data URL of the answer's media type (or `fallbackType` when it names none);
// null for any failure.
export async function fetchImageDataUrl(
  url: string,
  headers: Record<string, string>,
  fallbackType: string,
): Promise<string | null> {
  try {
    const answer = await fetchBody(url, {
      headers,
      limitMs: IMAGE_LIMIT_MS,
      maxBytes: MAX_IMAGE_BYTES,
      what: "Image",
      fetch: (u, init) => appFetch(u, init),
    });
    if (!isOk(answer.status)) return null;
    const type = answer.headers.get("content-type") || fallbackType;
    return `data:${type};base64,${bytesToBase64(answer.bytes)}`;
  } catch {
    return null;
  }
}

// Media types an article can be read from; a missing or generic type says nothing, and the
// bytes decide.
function isTextType(essence: string): boolean {
  return (
    essence.startsWith("text/") ||
    essence === "application/xhtml+xml" ||
    essence === "application/xml" ||
    (essence.startsWith("application/") && essence.endsWith("+xml"))
  );
}

const UNSPECIFIC = new Set([
  "",
  "application/octet-stream",
  "application/unknown",
  "unknown/unknown",
]);

// Bytes that never occur in text of any encoding the web uses, unless it is UTF-16 with its
// mark: the test browsers sniff resources with.
function looksBinary(bytes: Uint8Array): boolean {
  const [a, b, c] = bytes;
  if (
    (a === 0xfe && b === 0xff) ||
    (a === 0xff && b === 0xfe) ||
    (a === 0xef && b === 0xbb && c === 0xbf)
  )
    return false;
  for (const x of bytes.subarray(0, 1445)) {
    if (x <= 0x08 || x === 0x0b || (x >= 0x0e && x <= 0x1a) || (x >= 0x1c && x <= 0x1f))
      return true;
  }
  return false;
}

// An image, an archive or any other file served at a page's address is refused rather than
// stored as an article.
export function refuseNonText(answer: FetchedBody): void {
  const essence = ((answer.headers.get("content-type") ?? "").split(";")[0] ?? "")
    .trim()
    .toLowerCase();
  if (!UNSPECIFIC.has(essence) && !isTextType(essence))
    throw new Error(`${NOT_A_WEB_PAGE}: ${essence}`);
  if (looksBinary(answer.bytes)) throw new Error(`${NOT_A_WEB_PAGE}: binary`);
}
