import { bytesToBase64 } from "@/lib/base64";

// A fetched body as a data: URL of the given media type.
export async function responseDataUrl(response: Response, mediaType: string): Promise<string> {
  return `data:${mediaType};base64,${bytesToBase64(new Uint8Array(await response.arrayBuffer()))}`;
}
