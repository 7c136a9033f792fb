// Tool calls of outside AI tools reach the page as "mcp-tool-call" events. Each call is run
// and its reply sent back through mcp_tool_result, which wakes the native call that waits
// for it; a call that gets no reply ends with the native side's time-out.
import { invoke } from "@/lib/shell";
import { listenOnce } from "./listen-once";

// One call as the native side sends it.
export interface ToolCallEvent {
  id: number;
  tool: string;
  args: Record<string, unknown>;
}

// The page's answer to one call.
export interface ToolReply {
  id: number;
  ok: boolean;
  result?: unknown;
  error?: string;
}

export interface McpToolDeps {
  // Runs the named tool; a thrown error becomes the call's error reply.
  runTool(tool: string, args: Record<string, unknown>): Promise<unknown>;
  reportResult(reply: ToolReply): Promise<void>;
}

export async function reportToolReply(reply: ToolReply): Promise<void> {
  await invoke("mcp_tool_result", {
    id: reply.id,
    ok: reply.ok,
    result: reply.result ?? null,
    error: reply.error ?? null,
  });
}

// The tools themselves arrive with the assistant; until then every call is answered at
// once with this error instead of keeping the outside tool waiting.
export const mcpToolDeps: McpToolDeps = {
  runTool: async () => {
    throw new Error("外部工具暂不可用：此功能尚未完成");
  },
  reportResult: reportToolReply,
};

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function validateToolCall(payload: unknown): ToolCallEvent | null {
  if (!isRecord(payload)) return null;
  const { id, tool, args } = payload;
  if (typeof id !== "number" || !Number.isFinite(id)) return null;
  if (typeof tool !== "string" || tool.trim() === "") return null;
  return { id, tool: tool.trim(), args: isRecord(args) ? args : {} };
}

// Runs one call and reports its reply; never throws. A payload without an id or a tool
// gets no reply (there is nobody to address it to).
export async function handleMcpToolCall(
  payload: unknown,
  deps: McpToolDeps = mcpToolDeps,
): Promise<void> {
  const call = validateToolCall(payload);
  if (!call) {
    console.warn("[mcp] 调用 payload 不合法（缺 id 或 tool），已忽略:", payload);
    return;
  }
  let reply: ToolReply;
  try {
    reply = { id: call.id, ok: true, result: await deps.runTool(call.tool, call.args) };
  } catch (error) {
    console.error(`[mcp] 工具「${call.tool}」执行失败:`, error);
    reply = {
      id: call.id,
      ok: false,
      error: error instanceof Error ? error.message : String(error),
    };
  }
  try {
    await deps.reportResult(reply);
  } catch (error) {
    console.error("[mcp] 回执回传失败:", error);
  }
}

export const startMcpToolListener = listenOnce(
  "mcp-tool-call",
  (payload) => void handleMcpToolCall(payload),
  "[mcp]",
);
