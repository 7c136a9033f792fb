// The transport of command and bridge calls to the native side. Inside the shell a call is
// a POST to ipc://localhost/<name>; the native side decides who is calling from the web
// view and the browser-set Origin header, so nothing the page sends can claim another caller.
import { errorText } from "../error-text";

export interface IpcMessage {
  doc: string;
  seq: number;
  event: string;
  payload: unknown;
}

export interface IpcBootstrap {
  readonly label: string;
  readonly doc: string;
  readonly automation: boolean;
  readonly endpoint: string;
  // The loopback media server's address prefix; empty when it is not running.
  readonly mediaBase: string;
  deliver(message: IpcMessage): void;
  attach(sink: (message: IpcMessage) => void): void;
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
    if (seqWaiters[i].seq <= delivered) {
      seqWaiters[i].resolve();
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

declare global {
  interface Window {
    // Offered by the shell's web-process extension to the app's own top-level page: the
    // body of a large answer, which the native side handed the extension, just before its
    // response, under the token it answered with.
    __VANTLE_TAKE_ANSWER__?: (token: string) => Promise<Uint8Array>;
  }
}

function takeAnswer(): ((token: string) => Promise<Uint8Array>) | undefined {
  return typeof window === "undefined" ? undefined : window.__VANTLE_TAKE_ANSWER__;
}

// The answer's body: in the response itself, or for a large answer, collected through the
// web-process extension (WebKit hands response bodies over in small pieces, the extension
// maps the whole answer at once).
async function bodyOf(response: Response): Promise<Uint8Array> {
  const token = response.headers.get("X-Vantle-Answer");
  const take = takeAnswer();
  if (token && take) return take(token);
  return new Uint8Array(await response.arrayBuffer());
}

const fetchTransport: Transport = {
  async call(command, args) {
    const ipc = bootstrap();
    if (!ipc) throw "not running inside the desktop shell";
    const bytes = args instanceof Uint8Array || args instanceof ArrayBuffer;
    let response: Response;
    let body: Uint8Array;
    try {
      // A "simple" request (no custom headers, a text body): no preflight round trip.
      const url =
        `${ipc.endpoint}${encodeURIComponent(command)}?doc=${ipc.doc}` +
        `${bytes ? "&bytes=1" : ""}${takeAnswer() ? "&take=1" : ""}`;
      response = await fetch(url, {
        method: "POST",
        body: bytes ? (args as BodyInit) : JSON.stringify(args),
      });
      body = await bodyOf(response);
    } catch (e) {
      throw errorText(e);
    }
    await waitForSeq(Number(response.headers.get("X-Vantle-Seq") ?? "0"));
    if (!response.ok) throw new TextDecoder().decode(body);
    const type = response.headers.get("Content-Type") ?? "";
    if (type.startsWith("application/octet-stream")) return body;
    return JSON.parse(new TextDecoder().decode(body));
  },
};

export function transport(): Transport {
  return override ?? fetchTransport;
}
