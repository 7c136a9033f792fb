// Pages captured by the browser extension reach the page as "extension-import" events.
import { listenOnce } from "./listen-once";

export type ExtensionImportOutcome = "ignored" | "created" | "updated";

// Storing captured pages arrives with the import pipeline; until then they are ignored.
export async function handleExtensionImport(_payload: unknown): Promise<ExtensionImportOutcome> {
  console.warn("[extensionImport] 插件导入尚未接入，已忽略本次内容");
  return "ignored";
}

export const startExtensionImportListener = listenOnce(
  "extension-import",
  (payload) => {
    handleExtensionImport(payload).catch((error) =>
      console.error("[extensionImport] 入库失败:", error),
    );
  },
  "[extensionImport]",
);
