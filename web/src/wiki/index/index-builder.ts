// Where pages are parsed and the index is built: in a worker where the page can start one,
// else on the calling thread, parsing in short slices between which the page gets its turn.
// Both run the same code, so they build the same index.
import { buildPageRecord, type FailedPageRecord, type WikiPageRecord } from "./page-record";
import { buildWikiIndex, type WikiIndex } from "./build-index";

export interface PageText {
  rel: string;
  text: string;
  mtimeMs: number | null;
}

export interface IndexBuilder {
  // Throws like buildPageRecord, for a topic document that breaks its format.
  records(pages: PageText[]): Promise<WikiPageRecord[]>;
  index(records: (WikiPageRecord | FailedPageRecord)[]): Promise<WikiIndex>;
}

export type IndexRequest =
  | { id: number; kind: "records"; pages: PageText[] }
  | { id: number; kind: "index"; records: (WikiPageRecord | FailedPageRecord)[] };

export type IndexReply = { id: number; value: unknown } | { id: number; error: string };

// The longest stretch of parsing before the page gets its turn again (ms).
const SLICE_MS = 12;

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export const inThreadBuilder: IndexBuilder = {
  async records(pages) {
    const out: WikiPageRecord[] = [];
    let sliceStart = performance.now();
    for (const page of pages) {
      out.push(buildPageRecord(page.rel, page.text, page.mtimeMs));
      if (performance.now() - sliceStart > SLICE_MS) {
        await yieldToPage();
        sliceStart = performance.now();
      }
    }
    return out;
  },
  async index(records) {
    return buildWikiIndex(records);
  },
};

// One worker for the page's lifetime, started on first use. Should it fail to start (or
// die), the work it held and all later work runs on the calling thread.
let worker: Worker | null = null;
let workerFailed = false;
let nextId = 0;
const waiting = new Map<number, (reply: IndexReply | null) => void>();

function startWorker(): Worker | null {
  if (worker || workerFailed) return worker;
  try {
    worker = new Worker(new URL("./index-worker.ts", import.meta.url), { type: "module" });
  } catch (error) {
    console.warn("[wikiIndex] index worker did not start", error);
    workerFailed = true;
    return null;
  }
  worker.onmessage = (event: MessageEvent<IndexReply>) => {
    const settle = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    settle?.(event.data);
  };
  const fail = (why: string) => {
    console.warn("[wikiIndex] index worker failed", why);
    workerFailed = true;
    worker?.terminate();
    worker = null;
    const held = [...waiting.values()];
    waiting.clear();
    for (const settle of held) settle(null);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    fail(event.message);
  };
  worker.onmessageerror = () => fail("a reply could not be read");
  return worker;
}

async function inWorker<T>(request: IndexRequest, here: () => Promise<T>): Promise<T> {
  const w = startWorker();
  if (!w) return here();
  const reply = await new Promise<IndexReply | null>((settle) => {
    waiting.set(request.id, settle);
    w.postMessage(request);
  });
  if (reply === null) return here();
  if ("error" in reply) throw new Error(reply.error);
  return reply.value as T;
}

const workerBuilder: IndexBuilder = {
  records(pages) {
    return inWorker({ id: nextId++, kind: "records", pages }, () => inThreadBuilder.records(pages));
  },
  index(records) {
    return inWorker({ id: nextId++, kind: "index", records }, () => inThreadBuilder.index(records));
  },
};

export function defaultIndexBuilder(): IndexBuilder {
  return typeof Worker === "undefined" ? inThreadBuilder : workerBuilder;
}
