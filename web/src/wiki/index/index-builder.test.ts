import { describe, expect, it, vi } from "vitest";
import { expectSameIndex } from "../../../test/wiki-index";
import { inThreadBuilder, workerPoolBuilder, type IndexWorkerHandle } from "./index-builder";
import { indexWorker, type WorkerReply, type WorkerRequest } from "./index-worker-core";
import { loadWikiIndex } from "./wiki-index";

// A worker run on this thread by the real worker code, its messages copied (and transferred)
// as between threads, answering a turn later. With `dieOn`, it fails on the first request of
// that kind.
class FakeWorker implements IndexWorkerHandle {
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: ((event: MessageEvent) => void) | null = null;
  requests: WorkerRequest[] = [];
  private alive = true;
  private readonly handle = indexWorker((reply, transfer) => {
    const data = structuredClone(reply, { transfer });
    setTimeout(() => {
      if (this.alive) this.onmessage?.({ data } as MessageEvent<WorkerReply>);
    });
  });

  constructor(private readonly dieOn?: WorkerRequest["kind"]) {}

  postMessage(message: WorkerRequest, transfer: Transferable[]) {
    const copy = structuredClone(message, { transfer });
    setTimeout(() => {
      if (!this.alive) return;
      this.requests.push(copy);
      if (copy.kind === this.dieOn) {
        this.onerror?.({ message: "gone", preventDefault() {} } as ErrorEvent);
        return;
      }
      this.handle(copy);
    }, Math.random() * 3);
  }

  terminate() {
    this.alive = false;
  }
}

const entry = (relPath: string) => ({ relPath, name: relPath, isDir: false, mtimeMs: 1 });
const rels = Array.from(
  { length: 1500 },
  (_, i) => `${["questions", "concepts", "sources", "entities"][i % 4]}/p${i}.md`,
);
const text = (i: number) =>
  `---\nstatus: 已回答\nbook_id: b${i % 7}\nrelations:\n  related: [p${(i * 7) % 1500}]\n---\n\n[[p${(i * 13) % 1500}]] [[p${i}]] [[无此页]]\n`;
const source = {
  listTree: async () => rels.map(entry),
  readFiles: async (batch: string[]) =>
    batch.map((rel) => (rel === "sources/p6.md" ? null : text(rels.indexOf(rel)))),
};

describe("parsing and indexing in a pool of workers", () => {
  it("builds the index of one thread, the records held by the workers that parsed them", async () => {
    const workers: FakeWorker[] = [];
    const pool = workerPoolBuilder(() => {
      const w = new FakeWorker();
      workers.push(w);
      return w;
    }, 3);
    const index = await loadWikiIndex(source, undefined, pool);
    expectSameIndex(index, await loadWikiIndex(source, undefined, inThreadBuilder));

    const asked = (w: FakeWorker, kind: WorkerRequest["kind"]) =>
      w.requests.filter((r) => r.kind === kind);
    expect(workers.every((w) => asked(w, "records").length > 0)).toBe(true);
    // The first worker built the index from what it and the others held, none sent again.
    const [request] = asked(workers[0]!, "index");
    expect(
      request?.kind === "index" && request.entries.every((e) => "held" in e || "failed" in e),
    ).toBe(true);
    expect(workers.slice(1).every((w) => asked(w, "forward").length === 1)).toBe(true);
  });

  it("sends the index worker the records of pages kept from the last load", async () => {
    const workers: FakeWorker[] = [];
    const pool = workerPoolBuilder(() => {
      const w = new FakeWorker();
      workers.push(w);
      return w;
    }, 2);
    const loaded = { pages: new Map(), index: null };
    await loadWikiIndex(source, loaded, pool);
    const changed = {
      ...source,
      listTree: async () => rels.map((rel, i) => ({ ...entry(rel), mtimeMs: i === 3 ? 2 : 1 })),
    };
    const index = await loadWikiIndex(changed, loaded, pool);
    expectSameIndex(index, await loadWikiIndex(changed, undefined, inThreadBuilder));
    const last = workers[0]!.requests.filter((r) => r.kind === "index").at(-1);
    expect(
      last?.kind === "index" && last.entries.filter((e) => "held" in e).map((e) => e.rel),
    ).toEqual([rels[3]]);
  });

  it.each<[number, WorkerRequest["kind"]]>([
    [1, "connect"],
    [1, "records"],
    [1, "forward"],
    [0, "index"],
  ])(
    "finishes on this thread with the same index when worker %i dies on its %s request",
    async (dying, kind) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      let spawned = 0;
      const pool = workerPoolBuilder(
        () => new FakeWorker(spawned++ === dying ? kind : undefined),
        3,
      );
      const index = await loadWikiIndex(source, undefined, pool);
      expectSameIndex(index, await loadWikiIndex(source, undefined, inThreadBuilder));
      expect(warn).toHaveBeenCalledWith("[wikiIndex] index worker failed", "gone");
      warn.mockRestore();
    },
  );

  it("fails the load on a topic document that breaks its format, as on one thread", async () => {
    const pool = workerPoolBuilder(() => new FakeWorker(), 2);
    const broken = {
      listTree: async () => [entry("questions/t.md"), entry("concepts/c.md")],
      readFiles: async (batch: string[]) =>
        batch.map((rel) =>
          rel === "questions/t.md" ? '{"format":"reading-topic","version":2}' : "",
        ),
    };
    await expect(loadWikiIndex(broken, undefined, pool)).rejects.toThrow(
      "主题文档格式不受支持，未修改原文件",
    );
    // The pool goes on serving the next load.
    expectSameIndex(
      await loadWikiIndex(source, undefined, pool),
      await loadWikiIndex(source, undefined, inThreadBuilder),
    );
  });
});
