// The task catalogue: every LLM task the front end may run, routed to a provider and model,
// and the registries of provider adapters and key sources.
import { deepSeekAdapter } from "./deepseek-adapter";
import type { LlmProviderAdapter, LlmRoute } from "./types";

const LIGHT_MODEL = "deepseek-v4-flash";
const HEAVY_MODEL = "deepseek-v4-pro";

export type LlmTask =
  | "chat"
  | "research"
  | "researcher"
  | "evidenceSufficiencyJudge"
  | "answerComposer"
  | "category"
  | "translate"
  | "summary"
  | "transcriptClean"
  | "chunkContext"
  | "evalJudge"
  | "agentResearch";

export const llmTaskRoutes: Readonly<Record<LlmTask, LlmRoute>> = {
  chat: { provider: "deepseek", model: LIGHT_MODEL },
  research: { provider: "deepseek", model: HEAVY_MODEL },
  researcher: { provider: "deepseek", model: HEAVY_MODEL },
  evidenceSufficiencyJudge: { provider: "deepseek", model: LIGHT_MODEL },
  answerComposer: { provider: "deepseek", model: LIGHT_MODEL },
  category: { provider: "deepseek", model: HEAVY_MODEL },
  translate: { provider: "deepseek", model: LIGHT_MODEL },
  summary: { provider: "deepseek", model: LIGHT_MODEL },
  transcriptClean: { provider: "deepseek", model: LIGHT_MODEL },
  chunkContext: { provider: "deepseek", model: LIGHT_MODEL },
  evalJudge: { provider: "deepseek", model: HEAVY_MODEL },
  agentResearch: { provider: "deepseek", model: LIGHT_MODEL },
};

export interface LlmKeySource {
  // The keychain account holding the key.
  keychainProvider: string;
  // The settings row an older version kept the key in.
  legacySettingsKey: string;
}

export const llmAdapters: Readonly<Record<string, LlmProviderAdapter>> = {
  deepseek: deepSeekAdapter,
};

export const llmKeySources: Readonly<Record<string, LlmKeySource>> = {
  deepseek: { keychainProvider: "deepseek", legacySettingsKey: "deepseek_api_key" },
};

// Own entries only: a name such as "toString" is not a task or provider.
export function lookup<T>(table: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}
