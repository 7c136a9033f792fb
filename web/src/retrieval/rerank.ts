// The rerank call: one relevance score per document from the embedding service's rerank
// endpoint, or an empty list when the service cannot give them. It never fails over the
// service; the pipeline then keeps its own order.
import {
  firstUnits,
  getSiliconFlowKey,
  isDesktopApp,
  sendWithRetries,
  serviceBaseUrls,
} from "@/shell/shared-services";

export const RERANK_MODEL = "BAAI/bge-reranker-v2-m3";
const RETRIES = 3;

interface RerankItem {
  index?: unknown;
  relevance_score?: unknown;
}

// Positions the service never named stay empty.
function scoresOf(results: RerankItem[], count: number): number[] {
  const scores: number[] = new Array<number>(count);
  for (const item of results) {
    const index = item?.index;
    if (typeof index === "number" && Number.isInteger(index) && index >= 0 && index < count)
      scores[index] = item.relevance_score as number;
  }
  return scores;
}

export async function rerank(query: string, documents: string[]): Promise<number[]> {
  if (documents.length === 0) return [];
  const key = await getSiliconFlowKey();
  if (!key) {
    console.warn("[rerank] 无 siliconflow key，跳过精排");
    return [];
  }
  if (!isDesktopApp()) {
    console.warn("[rerank] 不在桌面应用中，无法调用精排服务，跳过精排");
    return [];
  }
  const init = {
    method: "POST",
    headers: { Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
    body: JSON.stringify({ model: RERANK_MODEL, query, documents }),
  };
  let response: Response;
  try {
    response = await sendWithRetries(`${serviceBaseUrls().embedding}/v1/rerank`, init, RETRIES);
  } catch (error) {
    console.warn("[rerank] 网络错误，降级回纯 cosine:", error);
    return [];
  }
  if (response.status < 200 || response.status > 299) {
    const text = await response.text().catch(() => "");
    console.warn(`[rerank] HTTP ${response.status}，降级回纯 cosine: ${firstUnits(text, 120)}`);
    return [];
  }
  try {
    const json: unknown = await response.json();
    const raw =
      typeof json === "object" && json !== null
        ? (json as { results?: unknown }).results
        : undefined;
    const results = Array.isArray(raw) ? (raw as RerankItem[]) : [];
    if (results.length !== documents.length) {
      console.warn(
        `[rerank] 部分返回：期望 ${documents.length} 个，得到 ${results.length} 个，降级回纯 cosine`,
      );
      return [];
    }
    return scoresOf(results, documents.length);
  } catch (error) {
    console.warn("[rerank] 响应解析失败，降级回纯 cosine:", error);
    return [];
  }
}
