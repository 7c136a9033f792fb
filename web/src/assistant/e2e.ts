// The assistant's listeners on window.__vantle_e2e for end-to-end runs (automation only):
// a test waits until both are registered before it sends what they handle.
import { registerE2e } from "@/lib/shell";
import { startExtensionImportListener } from "./extension-import";
import { startMcpToolListener } from "./mcp-tools";

export function registerAssistantE2e(): void {
  registerE2e({
    assistantListening: async () =>
      (await Promise.all([startExtensionImportListener(), startMcpToolListener()])).every(Boolean),
  });
}
