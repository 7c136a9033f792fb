// The LLM client: named tasks routed to a provider and model, one call per request.
export { callLlm, hasProviderKey, resolveLlmRoute, type ResolvedLlmRoute } from "./client";
export { NoApiKeyError } from "./no-api-key-error";
export { salvageDsmlToolCalls } from "./dsml";
export { deepSeekAdapter } from "./deepseek-adapter";
export {
  llmAdapters,
  llmKeySources,
  llmTaskRoutes,
  type LlmKeySource,
  type LlmTask,
} from "./tasks";
export { fetchWithRetry, type FetchRetryOptions, type RetryRequest } from "./transport";
export type * from "./types";
