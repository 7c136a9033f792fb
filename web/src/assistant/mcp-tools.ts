// Tool calls of outside AI tools reach the page as "mcp-tool-call" events. Each call is run
// against the library or the chat import and its reply sent back through mcp_tool_result,
// which wakes the native call that waits for it; a call that gets no reply ends with the
// native side's time-out.
import { invoke } from "@/lib/shell";
import {
  findBookBySourceUrl,
  getAllBooks,
  getAllTopics,
  getContentRawText,
} from "@/library/library-repository";
import { loadTranscriptBlocks } from "@/reader/transcript-repository";
import { browseLibrary } from "./browse-library";
import { importArticleTool } from "./import-article";
import { listenOnce } from "./listen-once";
import { MCP_TOOLS } from "./tool-catalogue";
import {
  McpToolError,
  type McpToolDeps,
  type ToolArgs,
  type ToolImportResult,
  type ToolImportSource,
  type ToolReply,
} from "./tool-kit";

export { McpToolError, type McpToolDeps, type ToolReply } from "./tool-kit";

// One call as the native side sends it.
export interface ToolCallEvent {
  id: number;
  tool: string;
  args: ToolArgs;
}

interface ChatImportModule {
  importToBookshelf(sources: ToolImportSource[]): Promise<ToolImportResult[]>;
}

// The chat import is a bundle of its own above this module; the page's entry hands over
// how to load it, and it is loaded when a tool first imports.
let loadChatImport: (() => Promise<ChatImportModule>) | null = null;

export function provideChatImport(load: () => Promise<ChatImportModule>): void {
  loadChatImport = load;
}

export async function reportToolReply(reply: ToolReply): Promise<void> {
  await invoke("mcp_tool_result", {
    id: reply.id,
    ok: reply.ok,
    result: reply.result ?? null,
    error: reply.error ?? null,
  });
}

// A book's text for reading: its stored text, or for a transcript its blocks.
async function bookRawText(bookId: string): Promise<string> {
  const raw = await getContentRawText(bookId);
  if (raw.trim() !== "") return raw;
  const blocks = await loadTranscriptBlocks(bookId);
  return blocks.map((b) => b.text).join("\n\n");
}

export const mcpToolDeps: McpToolDeps = {
  listBooks: getAllBooks,
  listTopics: getAllTopics,
  getBookRawText: bookRawText,
  findBookBySourceUrl,
  async importToBookshelf(sources) {
    if (!loadChatImport) throw new Error("导入服务未就绪");
    return (await loadChatImport()).importToBookshelf(sources);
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

export async function runMcpTool(
  tool: string,
  args: ToolArgs,
  deps: McpToolDeps = mcpToolDeps,
): Promise<unknown> {
  switch (tool) {
    case "browse_library":
      return browseLibrary(args, deps);
    case "import_article":
      return importArticleTool(args, deps);
    default:
      throw new McpToolError(
        `未知工具「${tool}」，可用工具：${MCP_TOOLS.map((t) => t.name).join(" / ")}。`,
      );
  }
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
    reply = { id: call.id, ok: true, result: await runMcpTool(call.tool, call.args, deps) };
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
