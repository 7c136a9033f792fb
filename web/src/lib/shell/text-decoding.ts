// Text from bytes of an encoding nobody promised: text files, feeds, OPML lists, web pages.
// The encoding is, in this order: the byte-order mark, what the text or its carrier declares
// (the caller's list, first usable one wins), what the native detector (ICU's) finds in a
// sample, else UTF-8. The bytes are decoded here, by the web view's own decoders.
import { nothing, oneOf, string } from "./answer-check";
import { callBridge, isDesktopApp } from "./core";

// Enough for the detector, and small enough to cross to the native side at once.
const SAMPLE_BYTES = 65_536;
// Kept before the first byte that is not ASCII, so the sample is not all foreign text.
const SAMPLE_LEAD = 1_024;

function bomEncoding(bytes: Uint8Array): string | null {
  const [a, b, c, d] = bytes;
  if (a === 0xef && b === 0xbb && c === 0xbf) return "utf-8";
  if (a === 0xff && b === 0xfe) return c === 0 && d === 0 ? "utf-32le" : "utf-16le";
  if (a === 0xfe && b === 0xff) return "utf-16be";
  if (a === 0 && b === 0 && c === 0xfe && d === 0xff) return "utf-32be";
  return null;
}

// The web view has no UTF-32 decoder. Code points that cannot be characters become U+FFFD.
function decodeUtf32(bytes: Uint8Array, littleEndian: boolean): string {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = Math.floor(bytes.byteLength / 4);
  const parts: string[] = [];
  const chunk: number[] = [];
  for (let i = 0; i < count; i++) {
    const cp = view.getUint32(i * 4, littleEndian);
    if (i === 0 && cp === 0xfeff) continue;
    chunk.push(cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) ? 0xfffd : cp);
    if (chunk.length === 8192) {
      parts.push(String.fromCodePoint(...chunk));
      chunk.length = 0;
    }
  }
  if (chunk.length > 0) parts.push(String.fromCodePoint(...chunk));
  if (bytes.byteLength % 4 !== 0) parts.push("\ufffd");
  return parts.join("");
}

function decodeAs(label: string, bytes: Uint8Array): string {
  if (label === "utf-32le" || label === "utf-32be") return decodeUtf32(bytes, label === "utf-32le");
  return new TextDecoder(label).decode(bytes);
}

// A declared label the web view can decode, or null.
function usable(label: string | null | undefined): string | null {
  if (!label) return null;
  try {
    return new TextDecoder(label.trim()).encoding;
  } catch {
    return null;
  }
}

// The bytes the detector sees: text that opens with a long run of ASCII (a licence, markup)
// says nothing of its encoding, so the sample starts shortly before the first other byte, on
// a 4-byte boundary so that UTF-16 and UTF-32 stay aligned.
function sampleOf(bytes: Uint8Array): Uint8Array {
  let first = bytes.findIndex((b) => b === 0 || b >= 0x80);
  if (first < 0) first = 0;
  const start = Math.max(0, first - SAMPLE_LEAD) & ~3;
  return bytes.subarray(start, start + SAMPLE_BYTES);
}

async function detectedEncoding(bytes: Uint8Array): Promise<string | null> {
  if (!isDesktopApp() || bytes.length === 0) return null;
  try {
    return await callBridge<string | null>(
      "plugin:fs|detect_encoding",
      sampleOf(bytes),
      oneOf(string, nothing),
    );
  } catch (e) {
    console.warn("[textDecoding] detection failed:", e);
    return null;
  }
}

export async function decodeText(
  bytes: Uint8Array,
  declared: (string | null | undefined)[] = [],
): Promise<string> {
  const bom = bomEncoding(bytes);
  if (bom) return decodeAs(bom, bytes);
  for (const label of declared) {
    const encoding = usable(label);
    if (encoding) return decodeAs(encoding, bytes);
  }
  return decodeAs((await detectedEncoding(bytes)) ?? "utf-8", bytes);
}

// The charset parameter of a Content-Type header.
export function contentTypeCharset(contentType: string | null | undefined): string | null {
  return /;\s*charset\s*=\s*["']?([^"';\s]+)/i.exec(contentType ?? "")?.[1] ?? null;
}

// The start of the bytes as Latin-1 text, where an ASCII declaration can be read whatever
// the encoding around it.
function prolog(bytes: Uint8Array, length: number): string {
  return new TextDecoder("windows-1252").decode(bytes.subarray(0, length));
}

// A declaration that could be read as ASCII cannot be true of UTF-16.
function inBand(label: string | undefined): string | null {
  return label && !/^utf-?16/i.test(usable(label) ?? "") ? label : null;
}

// The encoding of an XML declaration at the very start.
export function xmlDeclaredEncoding(bytes: Uint8Array): string | null {
  return inBand(
    /^\s*<\?xml\s[^>]*?\bencoding\s*=\s*["']([^"']+)["']/i.exec(prolog(bytes, 512))?.[1],
  );
}

// The charset an HTML page names in its first 1,024 bytes: <meta charset> or the
// Content-Type of <meta http-equiv>.
export function htmlDeclaredEncoding(bytes: Uint8Array): string | null {
  for (const tag of prolog(bytes, 1024).match(/<meta\b[^>]*>/gi) ?? []) {
    const charset = /\bcharset\s*=\s*["']?([^"'\s;/>]+)/i.exec(tag)?.[1];
    if (charset) return inBand(charset);
  }
  return null;
}
