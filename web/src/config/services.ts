// Where the outside services live. The HTTP bridge's scope admits the same hosts
// (src/bridges/access_list.cpp); the clients read their base addresses only from
// here, so tests point them at the local fake service (http://localhost:3001) in one step.

export interface ServiceBaseUrls {
  // The LLM chat service; "/chat/completions" follows.
  llm: string;
  // The embedding and rerank service; "/v1/embeddings" and "/v1/rerank" follow.
  embedding: string;
}

const DEFAULT_BASE_URLS: ServiceBaseUrls = {
  llm: "https://api.deepseek.com",
  embedding: "https://api.siliconflow.cn",
};

let baseUrls: ServiceBaseUrls = { ...DEFAULT_BASE_URLS };

export function serviceBaseUrls(): Readonly<ServiceBaseUrls> {
  return baseUrls;
}

// For tests only: replaces some base addresses; null restores the real services.
export function setServiceBaseUrls(patch: Partial<ServiceBaseUrls> | null): void {
  baseUrls = patch ? { ...baseUrls, ...patch } : { ...DEFAULT_BASE_URLS };
}

// The pages where a user obtains each key, opened in the system browser.
export const API_KEY_PAGES = {
  deepseek: "https://platform.deepseek.com/api_keys",
  siliconflow: "https://cloud.siliconflow.cn/account/ak",
  dashscope: "https://bailian.console.aliyun.com/",
  tavily: "https://app.tavily.com/",
  bocha: "https://open.bochaai.com/",
} as const;
