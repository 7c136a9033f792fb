// The tool-call bridge's dependencies on window.__vantle_e2e for end-to-end runs
// (automation only), so a test can answer calls with a tool of its own.
import { registerE2e } from "@/lib/shell";
import { mcpToolDeps } from "./mcp-tools";

export function registerAssistantE2e(): void {
  registerE2e({ mcpToolDeps });
}
