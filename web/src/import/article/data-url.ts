// A fetched body as a data: URL of the given media type.
export function bytesToBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

export async function responseDataUrl(response: Response, mediaType: string): Promise<string> {
  return `data:${mediaType};base64,${bytesToBase64(new Uint8Array(await response.arrayBuffer()))}`;
}
