// The DeepSeek chat-completions adapter: the request body in the service's key order and
// the readers of its answers and streamed chunks.
import { serviceBaseUrls } from "@/config/services";
import type {
  LlmProviderAdapter,
  LlmStreamDelta,
  LlmToolCall,
  LlmToolCallDelta,
  LlmUsage,
} from "./types";

type JsonObject = Record<string, unknown>;

function asObject(value: unknown): JsonObject | undefined {
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as JsonObject)
    : undefined;
}

function asString(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function firstChoice(json: unknown): JsonObject | undefined {
  const choices = asObject(json)?.choices;
  return Array.isArray(choices) ? asObject(choices[0]) : undefined;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function readUsage(json: unknown): LlmUsage | undefined {
  const usage = asObject(asObject(json)?.usage);
  if (!usage) return undefined;
  return {
    promptTokens: count(usage.prompt_tokens),
    completionTokens: count(usage.completion_tokens),
    totalTokens: count(usage.total_tokens),
  };
}

function forcesToolChoice(toolChoice: unknown): boolean {
  return toolChoice === "required" || asObject(toolChoice)?.type === "function";
}

export const deepSeekAdapter: LlmProviderAdapter = {
  id: "deepseek",
  errorLabel: "DeepSeek",

  buildRequest(model, messages, options, stream, apiKey) {
    if (
      options.thinking === true &&
      options.toolChoice !== undefined &&
      forcesToolChoice(options.toolChoice)
    )
      throw new Error("DeepSeek 不支持 thinking + 强制 tool_choice 同时使用，请关闭 thinking");
    // The keys go out in a fixed order: model and messages first, the stream switch last.
    const body: JsonObject = { model, messages };
    if (options.thinking !== undefined)
      body.thinking = { type: options.thinking ? "enabled" : "disabled" };
    if (options.temperature !== undefined && options.thinking !== true)
      body.temperature = options.temperature;
    if (options.maxTokens !== undefined) body.max_tokens = options.maxTokens;
    if (options.responseFormat === "json") body.response_format = { type: "json_object" };
    if (options.tools !== undefined) body.tools = options.tools;
    if (options.toolChoice !== undefined) body.tool_choice = options.toolChoice;
    if (options.parallelToolCalls !== undefined)
      body.parallel_tool_calls = options.parallelToolCalls;
    if (stream) {
      body.stream = true;
      body.stream_options = { include_usage: true };
    }
    return {
      url: `${serviceBaseUrls().llm}/chat/completions`,
      headers: { Authorization: `Bearer ${apiKey}`, "Content-Type": "application/json" },
      body: JSON.stringify(body),
    };
  },

  parseResponse(json) {
    const choice = firstChoice(json);
    const message = asObject(choice?.message);
    const toolCalls = message?.tool_calls;
    const reasoning = asString(message?.reasoning_content);
    const usage = readUsage(json);
    return {
      content: asString(message?.content) ?? "",
      finishReason: asString(choice?.finish_reason) ?? "",
      ...(Array.isArray(toolCalls) && { toolCalls: toolCalls as LlmToolCall[] }),
      ...(reasoning !== undefined && { reasoningContent: reasoning }),
      ...(usage && { usage }),
    };
  },

  parseStreamData(text) {
    let json: unknown;
    try {
      json = JSON.parse(text);
    } catch {
      return undefined;
    }
    const choice = firstChoice(json);
    const delta = asObject(choice?.delta);
    const out: LlmStreamDelta = {};
    const content = asString(delta?.content);
    if (content !== undefined) out.contentDelta = content;
    const reasoning = asString(delta?.reasoning_content);
    if (reasoning !== undefined) out.reasoningDelta = reasoning;
    const fragments = delta?.tool_calls;
    if (Array.isArray(fragments) && fragments.length > 0)
      out.toolCallDeltas = fragments.map(readToolCallDelta);
    const finish = asString(choice?.finish_reason);
    if (finish !== undefined) out.finishReason = finish;
    const usage = readUsage(json);
    if (usage) out.usage = usage;
    return out;
  },
};

function readToolCallDelta(value: unknown): LlmToolCallDelta {
  const fragment = asObject(value);
  const fn = asObject(fragment?.function);
  const delta: LlmToolCallDelta = {
    index: typeof fragment?.index === "number" ? fragment.index : 0,
  };
  const id = asString(fragment?.id);
  if (id !== undefined) delta.id = id;
  const name = asString(fn?.name);
  if (name !== undefined) delta.name = name;
  const args = asString(fn?.arguments);
  if (args !== undefined) delta.argumentsDelta = args;
  return delta;
}
