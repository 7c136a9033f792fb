// The page library: the front end's one way to the native side (commands, events, bridges).
export { invoke, isDesktopApp, convertFileSrc, currentWindowLabel } from "./core";
export { listen, once, emit, emitTo, type ShellEvent, type EventCallback, type UnlistenFn } from "./event";
export { setTransport, type Transport, type CallArgs } from "./ipc";
export { registerE2e } from "./e2e";
export { Database, type QueryResult, type Row } from "./sql";
