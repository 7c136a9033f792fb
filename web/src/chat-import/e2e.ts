// The chat import on window.__vantle_e2e for end-to-end runs (automation only). The service
// is a separate bundle, loaded on first use as its callers load it.
import { registerE2e } from "@/lib/shell";
import type { ChatImportSource } from "./chat-import-service";

const service = () => import("./chat-import-service");

export function registerChatImportE2e(): void {
  registerE2e({
    importToBookshelf: (sources: ChatImportSource[]) =>
      service().then((m) => m.importToBookshelf(sources)),
  });
}
