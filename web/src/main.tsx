import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import {
  appFetch,
  callBridge,
  channel,
  convertFileSrc,
  emit,
  invoke,
  listen,
  openExternalUrl,
  registerE2e,
  type CallArgs,
  type CommandName,
} from "./lib/shell";
import { getDatabase } from "./database";
import { TooltipProvider } from "./components/ui/tooltip";
import { AppErrorBoundary } from "./shell/AppErrorBoundary";
import { AppShell } from "./shell/AppShell";
import { installErrorList, installVerifier } from "./shell/verify";
import { installReadableStreamIteration } from "./shell/readable-stream-iteration";
import { raiseRenderFault } from "./shell/render-fault";
import { chooseWikiRoot, commitWiki, getWikiRoot } from "./wiki/wiki-folder";
import { registerAiE2e } from "./ai/e2e";
import { registerAssistantE2e } from "./assistant/e2e";
import { provideChatImport } from "./assistant/mcp-tools";
import { provideModuleCompiler } from "./modules/compiler-loader";
import { frameDocumentUrl } from "./modules/frame-url";
import { registerChatImportE2e } from "./chat-import/e2e";
import { registerFeedsE2e } from "./feeds/e2e";
import { registerImportE2e } from "./import/e2e";
import { importBook } from "./import/import-book";
import { provideImportPipeline, provideTranscriber } from "./library/books-store";
import { registerLibraryE2e } from "./library/e2e";
import { registerRetrievalE2e } from "./retrieval/e2e";
import { transcriber } from "./transcription";
import { registerTranscriptionE2e } from "./transcription/e2e";
import { registerWikiE2e } from "./wiki/e2e";
import { registerWikiEditorE2e } from "./wiki/wiki-editor/e2e";

// Start-up diagnostics; the start-up benchmark waits for this line.
console.info("[startup] 页面脚本已运行");

const errors = installErrorList();
installVerifier(errors);
installReadableStreamIteration();

// The dialog and file-system modules stay separate bundles, loaded when first used.
const dialogs = () => import("./lib/shell/dialog");
const files = () => import("./lib/shell/fs");
registerE2e({
  // Raw calls, for the checks of the transport itself.
  ipcChannel: channel,
  // The scripts name commands and bridge operations alike; a command's answer is still checked.
  invoke: (name: string, args?: CallArgs) =>
    name.startsWith("plugin:")
      ? callBridge(name as `plugin:${string}`, args)
      : invoke(name as CommandName, args as never),
  listen,
  emit,
  getDatabase,
  appFetch,
  convertFileSrc,
  openExternalUrl,
  readFile: (path: string) => files().then((m) => m.readFile(path)),
  writeTextFile: (path: string, text: string) => files().then((m) => m.writeTextFile(path, text)),
  openDialog: (options: object) => dialogs().then((m) => m.open(options)),
  saveDialog: (options: object) => dialogs().then((m) => m.save(options)),
  confirm: (text: string) => dialogs().then((m) => m.confirm(text)),
  dialogRespond: (answer: string | string[] | boolean | null) =>
    dialogs().then((m) => m.dialogResponder.respond(answer)),
  dialogsShown: () => dialogs().then((m) => m.dialogResponder.shown()),
  raiseRenderFault,
  chooseWikiRoot,
  getWikiRoot,
  commitWiki,
  // The one way to a document of the app's origin that may run blob: scripts (tests that
  // need such a frame make it so).
  frameDocumentUrl,
});
provideImportPipeline(importBook);
provideChatImport(() => import("./chat-import/chat-import-service"));
provideModuleCompiler(() => import("./module-compiler/compile-react-module"));
provideTranscriber(transcriber);
registerAiE2e();
registerAssistantE2e();
registerChatImportE2e();
registerFeedsE2e();
registerImportE2e();
registerLibraryE2e();
registerRetrievalE2e();
registerTranscriptionE2e();
registerWikiE2e();
registerWikiEditorE2e();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppErrorBoundary>
      <TooltipProvider delay={0}>
        <AppShell />
      </TooltipProvider>
    </AppErrorBoundary>
  </StrictMode>,
);
