// The embedding client: all texts of a call in one request to the embedding service, with
// retries of busy answers and failed sends, and the vectors put back in the texts' order.
import { serviceBaseUrls } from "@/config/services";
import { firstUnits } from "@/lib/utf16";
import { sendWithRetries } from "./llm/transport";

export const EMBEDDING_MODEL = "BAAI/bge-m3";
const RETRIES = 3;

export type Vector = number[];

interface EmbeddingItem {
  index?: unknown;
  embedding?: unknown;
}

// No time-out and no cancellation: an attempt waits as long as the HTTP bridge lets it.
export async function embedTexts(texts: string[], key: string): Promise<Vector[]> {
  if (texts.length === 0) return [];
  const init = {
    method: "POST",
    headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
    body: JSON.stringify({ model: EMBEDDING_MODEL, input: texts, encoding_format: "float" }),
  };
  const response = await sendWithRetries(
    `${serviceBaseUrls().embedding}/v1/embeddings`,
    init,
    RETRIES,
  );
  if (response.status < 200 || response.status > 299) {
    const text = await response.text().catch(() => "");
    throw new Error(`siliconflow ${response.status}: ${firstUnits(text, 120)}`);
  }
  const json: unknown = await response.json();
  const data =
    typeof json === "object" && json !== null ? (json as { data?: unknown }).data : undefined;
  if (!Array.isArray(data) || data.length !== texts.length)
    throw new Error(
      `[embedding] 返回向量数量不匹配：期望 ${texts.length}，实际 ${Array.isArray(data) ? data.length : 0}`,
    );
  const position = (item: EmbeddingItem) => (typeof item?.index === "number" ? item.index : 0);
  // sort is stable: items with the same index keep the service's order.
  return [...(data as EmbeddingItem[])]
    .sort((a, b) => position(a) - position(b))
    .map((item) => item?.embedding as Vector);
}

export async function embedText(text: string, key: string): Promise<Vector> {
  // embedTexts answers exactly one vector per text.
  const [vector] = await embedTexts([text], key);
  return vector!;
}
