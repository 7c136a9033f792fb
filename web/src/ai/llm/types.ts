// The shapes the LLM client speaks: call options, the parsed answer and streamed chunks.

// A chat message as the service defines it; the client passes the list on unchanged.
export interface ChatMessage {
  role: string;
  content: string | null;
  [key: string]: unknown;
}

export interface LlmCallOptions {
  // Used as is instead of the stored key, also when empty.
  apiKey?: string;
  // Not sent when thinking is true.
  temperature?: number;
  maxTokens?: number;
  // "json" asks for a JSON object; any other value sends nothing.
  responseFormat?: string;
  tools?: unknown[];
  toolChoice?: string | Record<string, unknown>;
  parallelToolCalls?: boolean;
  thinking?: boolean;
  // Per attempt, covering the wait for the response head (default 60,000).
  timeoutMs?: number;
  signal?: AbortSignal;
  // Whether a timed-out attempt is tried again (default true).
  retryOnTimeout?: boolean;
}

export interface LlmToolCall {
  id: string;
  type: "function";
  function: { name: string; arguments: string };
}

export interface LlmUsage {
  promptTokens: number;
  completionTokens: number;
  totalTokens: number;
}

export interface LlmResponse {
  content: string;
  // "" when the service sends none; callers know "length" and "tool_calls".
  finishReason: string;
  toolCalls?: LlmToolCall[];
  reasoningContent?: string;
  usage?: LlmUsage;
  // True when tool calls were rebuilt from markup leaked into the content.
  salvaged?: boolean;
  // The model the task was routed to (set by callLlm).
  model?: string;
}

export interface LlmToolCallDelta {
  index: number;
  id?: string;
  name?: string;
  argumentsDelta?: string;
}

export interface LlmStreamDelta {
  contentDelta?: string;
  reasoningDelta?: string;
  toolCallDeltas?: LlmToolCallDelta[];
  finishReason?: string;
  usage?: LlmUsage;
}

export interface LlmRequest {
  url: string;
  headers: Record<string, string>;
  body: string;
}

export interface LlmProviderAdapter {
  id: string;
  // The provider's name in messages.
  errorLabel: string;
  buildRequest(
    model: string,
    messages: ChatMessage[],
    options: LlmCallOptions,
    stream: boolean,
    apiKey: string,
  ): LlmRequest;
  parseResponse(json: unknown): LlmResponse;
  parseStreamData(text: string): LlmStreamDelta | undefined;
}

export interface LlmRoute {
  provider: string;
  model: string;
}
