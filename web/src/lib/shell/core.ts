import { bootstrap, transport, type CallArgs } from "./ipc";

// True inside the desktop shell, false in a plain browser.
export function isDesktopApp(): boolean {
  return bootstrap() !== undefined;
}

// Calls a command or bridge operation; rejects with the error text itself (not an Error).
export function invoke<T = unknown>(command: string, args: CallArgs = {}): Promise<T> {
  return transport().call(command, args) as Promise<T>;
}

// The address under which the web view loads a local file through the asset protocol.
export function convertFileSrc(path: string, protocol = "asset"): string {
  return `${protocol}://localhost/${encodeURIComponent(path)}`;
}

// The label of the window this page runs in ("main" unless told otherwise).
export function currentWindowLabel(): string {
  return bootstrap()?.label ?? "main";
}
