import { callBridge } from "./core";
import { channel, noteDelivered, type IpcMessage } from "./ipc";

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

interface Handler {
  event: string;
  callback: EventCallback<unknown>;
}

const handlers = new Map<number, Handler>();
let nextId = 1;
let attached = false;

// Native events arrive in emission order through the bootstrap; each goes to every local
// handler of its name.
export function dispatchMessage(message: IpcMessage): void {
  noteDelivered(message.seq);
  for (const [id, h] of [...handlers]) {
    if (h.event !== message.event) continue;
    try {
      h.callback({ event: message.event, id, payload: message.payload });
    } catch (e) {
      console.error("[event] listener failed:", e);
    }
  }
}

function attach(): void {
  if (attached) return;
  const ch = channel();
  if (!ch) return;
  attached = true;
  ch.attach(dispatchMessage);
}

// Subscribes to a native event; resolves with the function that ends the subscription.
export async function listen<T>(event: string, callback: EventCallback<T>): Promise<UnlistenFn> {
  attach();
  const id = nextId++;
  // Registered locally first, so an event sent right after the native side knows is not missed.
  handlers.set(id, { event, callback: callback as EventCallback<unknown> });
  try {
    await callBridge("plugin:event|listen", { event, handler: id });
  } catch (e) {
    handlers.delete(id);
    throw e;
  }
  return () => {
    if (!handlers.delete(id)) return;
    // The handler is already gone here, so an event the native side still sends finds none.
    callBridge("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

export async function once<T>(event: string, callback: EventCallback<T>): Promise<UnlistenFn> {
  let unlisten: UnlistenFn | null = null;
  let fired = false;
  unlisten = await listen<T>(event, (e) => {
    if (fired) return;
    fired = true;
    unlisten?.();
    callback(e);
  });
  return unlisten;
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await callBridge("plugin:event|emit", { event, payload: payload ?? null });
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await callBridge("plugin:event|emit_to", { target, event, payload: payload ?? null });
}
