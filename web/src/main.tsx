import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./shell/App";
import { appFetch, convertFileSrc, emit, invoke, listen, openExternalUrl, registerE2e } from "./lib/shell";
import { getDatabase } from "./database";
import { registerAiE2e } from "./ai/e2e";

// Start-up diagnostics; the start-up benchmark waits for this line.
console.info("[startup] 页面脚本已运行");

// The dialog and file-system modules stay separate bundles, loaded when first used.
const dialogs = () => import("./lib/shell/dialog");
const files = () => import("./lib/shell/fs");
registerE2e({
  invoke,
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
  dialogRespond: (answer: string | string[] | boolean | null) => dialogs().then((m) => m.dialogResponder.respond(answer)),
  dialogsShown: () => dialogs().then((m) => m.dialogResponder.shown()),
});
registerAiE2e();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
