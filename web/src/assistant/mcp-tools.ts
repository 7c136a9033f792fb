// Tool calls of outside AI tools reach the page as "mcp-tool-call" events.
import { listenOnce } from "./listen-once";

// Running the tools arrives with the assistant bridge; until then a call is only logged and
// the loopback server answers the caller when its wait runs out.
export async function handleMcpToolCall(_payload: unknown): Promise<void> {
  console.warn("[mcp] 外部工具调用尚未接入，本次调用未处理");
}

export const startMcpToolListener = listenOnce(
  "mcp-tool-call",
  (payload) => void handleMcpToolCall(payload),
  "[mcp]",
);
