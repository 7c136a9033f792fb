// The transport of command and bridge calls to the native side. Inside the shell a call is
// a POST to ipc://localhost/<name> through the channel of the shell's bootstrap, which adds
// the proof of the calling document (a key only the top document of the window holds). The
// page library claims that channel once, as it loads: frames of the app's origin that the
// page shows later can reach the page's globals, but neither the channel nor its key.
import { errorText } from "../error-text";

export interface IpcMessage {
  doc: string;
  seq: number;
  event: string;
  payload: unknown;
}

// What the bootstrap hands the page library, once.
export interface IpcChannel {
  // POSTs the call; query holds the "&name=value" flags after the document and key.
  call(command: string, query: string, body: BodyInit): Promise<Response>;
  // Native events of this document, in emission order (those before attaching are kept).
  attach(sink: (message: IpcMessage) => void): void;
  // The web-process extension's direct routes, when it is loaded: a file of the file
  // scope read at once, and the body of a large answer handed over under its token, as
  // bytes or as the text it holds.
  readonly readFile: ((path: string) => Promise<Uint8Array>) | null;
  readonly takeAnswer: ((token: string) => Promise<Uint8Array>) | null;
  readonly takeText: ((token: string) => Promise<string>) | null;
}

export interface IpcBootstrap {
  readonly label: string;
  readonly doc: string;
  readonly automation: boolean;
  // The loopback media server's address prefix; empty when it is not running.
  readonly mediaBase: string;
  // The channel, to the first caller only; null after that.
  claim(): IpcChannel | null;
}

declare global {
  interface Window {
    __VANTLE_IPC__?: IpcBootstrap;
  }
}

export type CallArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface Transport {
  // Resolves with the JSON result (or bytes); rejects with the error text itself.
  call(command: string, args: CallArgs): Promise<unknown>;
}

export function bootstrap(): IpcBootstrap | undefined {
  return typeof window === "undefined" ? undefined : window.__VANTLE_IPC__;
}

let claimedOnce = false;
let claimed: IpcChannel | null = null;

// The channel of this document's bootstrap, claimed the first time there is one. Never
// claimed again: while the window moves on to a new document, this one's code still
// running sees the new document's bootstrap through `window`, and must leave its channel
// to the new document's page library.
export function channel(): IpcChannel | null {
  if (!claimedOnce) {
    const ipc = bootstrap();
    if (ipc) {
      claimedOnce = true;
      claimed = ipc.claim();
    }
  }
  return claimed;
}

// Claimed as the page library loads, before the page can show any frame.
channel();

let override: Transport | null = null;

// Tests route calls elsewhere (the native test harness).
export function setTransport(transport: Transport | null): void {
  override = transport;
}

// Events delivered so far by the native side; a reply that was sent after some events waits
// for them, so a command's last progress event is always handled before its answer.
let delivered = 0;
const seqWaiters: { seq: number; resolve: () => void }[] = [];

export function noteDelivered(seq: number): void {
  if (seq > delivered) delivered = seq;
  for (let i = seqWaiters.length - 1; i >= 0; i--) {
    const waiter = seqWaiters[i]!;
    if (waiter.seq <= delivered) {
      waiter.resolve();
      seqWaiters.splice(i, 1);
    }
  }
}

function waitForSeq(seq: number): Promise<void> {
  if (seq <= delivered) return Promise.resolve();
  return new Promise((resolve) => {
    const waiter = { seq, resolve };
    seqWaiters.push(waiter);
    // Never hold an answer back for long if an event went astray (a reload, say).
    setTimeout(() => {
      const i = seqWaiters.indexOf(waiter);
      if (i >= 0) {
        seqWaiters.splice(i, 1);
        resolve();
      }
    }, 1000);
  });
}

// The answer's body: in the response itself, or for a large answer, collected through the
// web-process extension (WebKit hands response bodies over in small pieces, the extension
// maps the whole answer at once). A bytes answer comes as its bytes, any other (JSON, an
// error's text) as its text.
async function bodyOf(response: Response, ch: IpcChannel): Promise<Uint8Array | string> {
  const token = response.headers.get("X-Vantle-Answer");
  const type = response.headers.get("Content-Type") ?? "";
  if (response.ok && type.startsWith("application/octet-stream")) {
    if (token && ch.takeAnswer) return ch.takeAnswer(token);
    return new Uint8Array(await response.arrayBuffer());
  }
  if (token && ch.takeText) return ch.takeText(token);
  return response.text();
}

const fetchTransport: Transport = {
  async call(command, args) {
    const ch = channel();
    if (!ch)
      throw bootstrap()
        ? "the shell's command channel was claimed by other code"
        : "not running inside the desktop shell";
    const bytes = args instanceof Uint8Array || args instanceof ArrayBuffer;
    let response: Response;
    let body: Uint8Array | string;
    try {
      // A "simple" request (no custom headers, a text body): no preflight round trip.
      const query = `${bytes ? "&bytes=1" : ""}${ch.takeAnswer && ch.takeText ? "&take=1" : ""}`;
      response = await ch.call(command, query, bytes ? (args as BodyInit) : JSON.stringify(args));
      body = await bodyOf(response, ch);
    } catch (e) {
      throw errorText(e);
    }
    await waitForSeq(Number(response.headers.get("X-Vantle-Seq") ?? "0"));
    if (typeof body !== "string") return body;
    if (!response.ok) throw body;
    return JSON.parse(body);
  },
};

export function transport(): Transport {
  return override ?? fetchTransport;
}
