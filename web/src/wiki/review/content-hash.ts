// A page text's fingerprint: SHA-256 of its UTF-8 bytes as 64 lower-case hex digits, over
// the text exactly as read or written.
const encoder = new TextEncoder();

export async function contentHash(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", encoder.encode(text)));
  let hex = "";
  for (const byte of digest) hex += byte.toString(16).padStart(2, "0");
  return hex;
}
