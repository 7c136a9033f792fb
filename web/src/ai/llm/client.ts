// callLlm: one chat-completions request for a named task, with the user's key for the
// task's provider, the transport's retries and time-outs, and the markup guard.
import { readApiKey } from "@/ai/api-keys";
import { firstUnits } from "@/lib/utf16";
import { NoApiKeyError } from "./no-api-key-error";
import { salvageDsmlToolCalls } from "./dsml";
import { llmAdapters, llmKeySources, llmTaskRoutes, lookup, type LlmTask } from "./tasks";
import { fetchWithRetry } from "./transport";
import type { ChatMessage, LlmCallOptions, LlmProviderAdapter, LlmResponse } from "./types";

export interface ResolvedLlmRoute {
  adapter: LlmProviderAdapter;
  model: string;
  apiKey: string;
}

export async function resolveLlmRoute(
  task: LlmTask,
  options: LlmCallOptions,
): Promise<ResolvedLlmRoute> {
  const route = lookup(llmTaskRoutes, task);
  if (!route) throw new Error(`[llm] 未知的任务: ${String(task)}`);
  const adapter = lookup(llmAdapters, route.provider);
  const source = lookup(llmKeySources, route.provider);
  if (!adapter || !source) throw new Error(`[llm] 未知的服务商: ${route.provider}`);
  // An explicitly passed key wins, even an empty one: the keychain is not consulted.
  const apiKey =
    options.apiKey !== undefined
      ? options.apiKey
      : await readApiKey(source.keychainProvider, source.legacySettingsKey);
  if (!apiKey) throw new NoApiKeyError(adapter.errorLabel);
  return { adapter, model: route.model, apiKey };
}

export async function hasProviderKey(provider: string): Promise<boolean> {
  const source = lookup(llmKeySources, provider);
  if (!source) return false;
  try {
    return (await readApiKey(source.keychainProvider, source.legacySettingsKey)) !== "";
  } catch {
    return false;
  }
}

export async function callLlm(
  task: LlmTask,
  messages: ChatMessage[],
  options: LlmCallOptions = {},
): Promise<LlmResponse> {
  const { adapter, model, apiKey } = await resolveLlmRoute(task, options);
  const request = adapter.buildRequest(model, messages, options, false, apiKey);
  const response = await fetchWithRetry(
    request.url,
    { method: "POST", headers: request.headers, body: request.body },
    {
      timeoutMs: options.timeoutMs,
      signal: options.signal,
      retryOnTimeout: options.retryOnTimeout,
    },
  );
  if (response.status < 200 || response.status > 299) {
    const text = await response.text().catch(() => "");
    throw new Error(`${adapter.errorLabel} ${response.status}: ${firstUnits(text, 120)}`);
  }
  const parsed = adapter.parseResponse(await response.json());
  return { ...salvageDsmlToolCalls(parsed), model };
}
