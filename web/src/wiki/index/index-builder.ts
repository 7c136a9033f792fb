// Where pages are parsed and the index is built: in a few workers where the page can start
// them, else on the calling thread, parsing in short slices between which the page gets its
// turn. Both run the same code, so they build the same index.
import { buildWikiIndex, type WikiIndex } from "./build-index";
import { unpackIndex, type PackedIndex } from "./index-transfer";
import type { IndexEntry, PageText, WorkerReply, WorkerRequest } from "./index-worker-core";
import {
  buildPageRecord,
  isFailedRecord,
  type FailedPageRecord,
  type WikiPageRecord,
} from "./page-record";

export type { PageText } from "./index-worker-core";

// One load of a folder.
export interface IndexLoad {
  // Throws like buildPageRecord, for a topic document that breaks its format.
  records(pages: PageText[]): Promise<WikiPageRecord[]>;
  // The index of these records: ones records() gave in this load, or kept from before.
  index(records: (WikiPageRecord | FailedPageRecord)[]): Promise<WikiIndex>;
  // Lets go of what the load holds: once its index is built, or when it is given up.
  end(): void;
}

export interface IndexBuilder {
  // Gets ready to parse, ahead of a load about to begin.
  prepare(): void;
  begin(): IndexLoad;
}

// The longest stretch of parsing before the page gets its turn again (ms).
const SLICE_MS = 12;

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function recordsHere(pages: PageText[]): Promise<WikiPageRecord[]> {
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
}

export const inThreadBuilder: IndexBuilder = {
  prepare() {},
  begin: () => ({
    records: recordsHere,
    index: async (records) => buildWikiIndex(records),
    end() {},
  }),
};

// What the pool needs of a worker.
export interface IndexWorkerHandle {
  postMessage(message: WorkerRequest, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
}

interface PoolWorker {
  handle: IndexWorkerHandle;
  // Requests sent and not yet answered: a batch goes to the least busy worker.
  pending: number;
}

// `size` workers, started on first use, for the page's lifetime; the first also builds the
// indexes. Should one fail to start (or die), the work they held and all later work runs on
// the calling thread.
export function workerPoolBuilder(spawn: () => IndexWorkerHandle, size: number): IndexBuilder {
  let pool: PoolWorker[] | null = null;
  let failed = false;
  let nextId = 0;
  let nextLoad = 0;
  const waiting = new Map<number, (reply: WorkerReply | null) => void>();

  function fail(why: unknown) {
    if (failed) return;
    console.warn("[wikiIndex] index worker failed", why);
    failed = true;
    for (const w of pool ?? []) w.handle.terminate();
    pool = null;
    const held = [...waiting.values()];
    waiting.clear();
    for (const settle of held) settle(null);
  }

  function start(): PoolWorker[] | null {
    if (pool || failed) return pool;
    const started: PoolWorker[] = [];
    try {
      while (started.length < size) started.push({ handle: spawn(), pending: 0 });
    } catch (error) {
      pool = started;
      fail(error);
      return null;
    }
    pool = started;
    for (const w of started) {
      w.handle.onmessage = ({ data }) => {
        const settle = waiting.get(data.id);
        waiting.delete(data.id);
        settle?.(data);
      };
      w.handle.onerror = (event) => {
        event.preventDefault();
        fail(event.message);
      };
      w.handle.onmessageerror = () => fail("a reply could not be read");
    }
    for (const w of started.slice(1)) {
      const { port1, port2 } = new MessageChannel();
      w.handle.postMessage({ kind: "connect", port: port1 }, [port1]);
      started[0]!.handle.postMessage({ kind: "connect", port: port2 }, [port2]);
    }
    return pool;
  }

  // The reply, or null once the pool has failed (the caller then does the work itself).
  function ask(
    w: PoolWorker,
    request: WorkerRequest & { id: number },
  ): Promise<WorkerReply | null> {
    w.pending++;
    return new Promise<WorkerReply | null>((settle) => {
      waiting.set(request.id, (reply) => {
        w.pending--;
        settle(reply);
      });
      w.handle.postMessage(request, []);
    });
  }

  function valueOf<T>(reply: WorkerReply): T {
    if ("error" in reply) throw new Error(reply.error);
    return reply.value as T;
  }

  return {
    prepare() {
      start();
    },
    begin(): IndexLoad {
      const load = nextLoad++;
      // Workers holding records of this load, and the records they gave.
      const holders = new Set<PoolWorker>();
      const parsed = new WeakSet<WikiPageRecord>();
      const tell = (w: PoolWorker, request: WorkerRequest) => {
        if (pool?.includes(w)) w.handle.postMessage(request, []);
      };
      return {
        async records(pages) {
          const workers = start();
          if (!workers) return recordsHere(pages);
          const w = workers.reduce((a, b) => (b.pending < a.pending ? b : a));
          holders.add(w);
          const reply = await ask(w, { kind: "records", id: nextId++, load, pages });
          if (reply === null) return recordsHere(pages);
          const records = valueOf<WikiPageRecord[]>(reply);
          for (const record of records) parsed.add(record);
          return records;
        },
        async index(records) {
          const workers = start();
          if (!workers) return buildWikiIndex(records);
          const [first] = workers as [PoolWorker];
          const entries: IndexEntry[] = records.map((r) =>
            !isFailedRecord(r) && parsed.has(r) ? { rel: r.rel, held: true } : r,
          );
          const forwarding = [...holders].filter((w) => w !== first);
          for (const w of forwarding) tell(w, { kind: "forward", load });
          holders.clear();
          const reply = await ask(first, {
            kind: "index",
            id: nextId++,
            load,
            entries,
            forwards: forwarding.length,
          });
          if (reply === null) return buildWikiIndex(records);
          return unpackIndex(valueOf<PackedIndex>(reply), records);
        },
        end() {
          for (const w of holders) tell(w, { kind: "drop", load });
          holders.clear();
        },
      };
    },
  };
}

// Enough workers to parse a folder several times faster, leaving cores to the page and the
// rest of the application.
const POOL_SIZE = Math.min(
  4,
  Math.max(1, Math.floor((globalThis.navigator?.hardwareConcurrency ?? 2) / 2)),
);

let shared: IndexBuilder | null = null;

export function defaultIndexBuilder(): IndexBuilder {
  if (typeof Worker === "undefined") return inThreadBuilder;
  shared ??= workerPoolBuilder(
    () => new Worker(new URL("./index-worker.ts", import.meta.url), { type: "module" }),
    POOL_SIZE,
  );
  return shared;
}
