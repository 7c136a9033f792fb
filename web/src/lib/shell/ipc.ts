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

// An answer through the page's channel: its HTTP-like status, the events sent to the
// document before it, and either a success's JSON, parsed already, as its value, or its body
// (the text of an error or of JSON, or bytes).
export type ChannelAnswer = { status: number; seq: number } & (
  { value: unknown } | { body: string | Uint8Array }
);

// What the bootstrap hands the page library, once.
export interface IpcChannel {
  // POSTs the call; query holds the "&name=value" flags after the document and key.
  call(command: string, query: string, body: BodyInit): Promise<Response>;
  // Native events of this document, in emission order (those before attaching are kept).
  attach(sink: (message: IpcMessage) => void): void;
  // The web-process extension's direct routes, when it is loaded: a call through the page's
  // own channel to the shell (bytes: the body is a bytes payload), and a file of the file
  // scope read at once.
  readonly send:
    | ((
        command: string,
        bytes: boolean,
        body: string | Uint8Array | ArrayBuffer,
      ) => Promise<ChannelAnswer>)
    | null;
  readonly readFile: ((path: string) => Promise<Uint8Array>) | null;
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

// The call through the page's channel when the extension is there: it skips WebKit's
// resource loading, which carries a request body between the processes in its own messages
// and hands an answer to the page in small pieces; otherwise a POST on the ipc: scheme.
async function answerOf(
  ch: IpcChannel,
  command: string,
  args: CallArgs,
  bytes: boolean,
): Promise<ChannelAnswer> {
  const body = bytes ? (args as Uint8Array | ArrayBuffer) : JSON.stringify(args);
  if (ch.send) return ch.send(command, bytes, body);
  // A "simple" request (no custom headers, a text body): no preflight round trip.
  const response = await ch.call(command, bytes ? "&bytes=1" : "", body as BodyInit);
  const type = response.headers.get("Content-Type") ?? "";
  return {
    status: response.status,
    seq: Number(response.headers.get("X-Vantle-Seq") ?? "0"),
    body:
      response.ok && type.startsWith("application/octet-stream")
        ? new Uint8Array(await response.arrayBuffer())
        : await response.text(),
  };
}

const fetchTransport: Transport = {
  async call(command, args) {
    const ch = channel();
    if (!ch)
      throw bootstrap()
        ? "the shell's command channel was claimed by other code"
        : "not running inside the desktop shell";
    const bytes = args instanceof Uint8Array || args instanceof ArrayBuffer;
    let answer: ChannelAnswer;
    try {
      answer = await answerOf(ch, command, args, bytes);
    } catch (e) {
      throw errorText(e);
    }
    await waitForSeq(answer.seq);
    if ("value" in answer) return answer.value;
    if (typeof answer.body !== "string") return answer.body;
    if (answer.status < 200 || answer.status > 299) throw answer.body;
    return JSON.parse(answer.body);
  },
};

export function transport(): Transport {
  return override ?? fetchTransport;
}
