// The page library: the front end's one way to the native side (commands, events, bridges).
// The dialog, file-system and window modules are also importable on their own, so callers
// can load them the first time they are needed.
export { invoke, callBridge, isDesktopApp, convertFileSrc, currentWindowLabel } from "./core";
export type { CommandName, CommandArgs, CommandAnswers } from "./commands.generated";
export {
  listen,
  once,
  emit,
  emitTo,
  type ShellEvent,
  type EventCallback,
  type UnlistenFn,
} from "./event";
export { setTransport, channel, type Transport, type CallArgs } from "./ipc";
export { registerE2e } from "./e2e";
export { Database, type CompactRows, type QueryResult, type Row } from "./sql";
export { appFetch, REQUEST_CANCELLED, type AppFetchInit } from "./http";
export { openExternalUrl } from "./opener";
