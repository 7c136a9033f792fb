// The blob: address a module frame loads its document from, made by a worker of its own (see
// frame-url-worker.ts): the page's policy admits no blob: script, so that no blob: address
// the page makes (a book's files among them) can ever run as script in the app's origin.
export const FRAME_URL_FAILED = "模块加载失败";

export type FrameUrlRequest = { id: number; text: string } | { revoke: string };

export interface FrameUrlReply {
  id: number;
  url: string;
}

let worker: Worker | null = null;
let nextId = 0;
const waiting = new Map<number, { resolve(url: string): void; reject(error: Error): void }>();

function failAll() {
  worker?.terminate();
  worker = null;
  for (const { reject } of waiting.values()) reject(new Error(FRAME_URL_FAILED));
  waiting.clear();
}

function urlWorker(): Worker {
  if (worker) return worker;
  const started = new Worker(new URL("./frame-url-worker.ts", import.meta.url), {
    type: "module",
  });
  started.onmessage = (event: MessageEvent<FrameUrlReply>) => {
    const { id, url } = event.data;
    waiting.get(id)?.resolve(url);
    waiting.delete(id);
  };
  started.onerror = (event) => {
    event.preventDefault();
    console.warn("[module] frame address worker failed", event.message);
    failAll();
  };
  worker = started;
  return started;
}

export function frameDocumentUrl(text: string): Promise<{ url: string; dispose(): void }> {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    const maker = urlWorker();
    waiting.set(id, {
      resolve: (url) =>
        resolve({
          url,
          dispose: () => maker.postMessage({ revoke: url } satisfies FrameUrlRequest),
        }),
      reject,
    });
    maker.postMessage({ id, text } satisfies FrameUrlRequest);
  });
}
