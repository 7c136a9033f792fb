// What an index worker does with the page's requests. Every worker parses pages, and holds
// the records of the load they belong to; the first worker also builds the load's index. The
// others send it their records over a port of their own when the page asks for the index, so
// a record crosses the page's thread once, as it is parsed, and never on its way to the index.
import { errorText } from "@/lib/error-text";
import { buildWikiIndex } from "./build-index";
import { packIndex, packedBuffers } from "./index-transfer";
import { buildPageRecord, type FailedPageRecord, type WikiPageRecord } from "./page-record";

export interface PageText {
  rel: string;
  text: string;
  mtimeMs: number | null;
}

// A record the worker building the index holds already: parsed in the same load.
export interface HeldRecord {
  rel: string;
  held: true;
}

export type IndexEntry = WikiPageRecord | FailedPageRecord | HeldRecord;

export type WorkerRequest =
  // To the first worker, one port per other worker; to each other worker, its port to the first.
  | { kind: "connect"; port: MessagePort }
  | { kind: "records"; id: number; load: number; pages: PageText[] }
  // The records held for the load go to the first worker.
  | { kind: "forward"; load: number }
  // Built once `forwards` other workers have sent their records of the load.
  | { kind: "index"; id: number; load: number; entries: IndexEntry[]; forwards: number }
  // The load was given up: what it held, and what it would still hold, is let go.
  | { kind: "drop"; load: number };

export type WorkerReply = { id: number; value: unknown } | { id: number; error: string };

interface Forwarded {
  load: number;
  records: WikiPageRecord[];
}

const isHeld = (entry: IndexEntry): entry is HeldRecord => "held" in entry;

// The handler of one worker's requests; its replies go to `reply`.
export function indexWorker(
  reply: (message: WorkerReply, transfer: Transferable[]) => void,
): (request: WorkerRequest) => void {
  const ports: MessagePort[] = [];
  const held = new Map<number, Map<string, WikiPageRecord>>();
  const dropped = new Set<number>();
  const forwardsIn = new Map<number, number>();
  const asked = new Map<number, Extract<WorkerRequest, { kind: "index" }>>();

  const hold = (load: number, records: WikiPageRecord[]) => {
    if (dropped.has(load)) return;
    let kept = held.get(load);
    if (!kept) held.set(load, (kept = new Map()));
    for (const record of records) kept.set(record.rel, record);
  };

  function buildWhenComplete(load: number) {
    const request = asked.get(load);
    if (!request || (forwardsIn.get(load) ?? 0) < request.forwards) return;
    asked.delete(load);
    forwardsIn.delete(load);
    const kept = held.get(load) ?? new Map<string, WikiPageRecord>();
    held.delete(load);
    try {
      const records = request.entries.map((entry) => {
        if (!isHeld(entry)) return entry;
        const record = kept.get(entry.rel);
        if (!record) throw new Error(`no record of ${entry.rel} was held`);
        return record;
      });
      const packed = packIndex(buildWikiIndex(records), records);
      reply({ id: request.id, value: packed }, packedBuffers(packed));
    } catch (error) {
      reply({ id: request.id, error: errorText(error) }, []);
    }
  }

  return (request) => {
    switch (request.kind) {
      case "connect":
        ports.push(request.port);
        request.port.onmessage = ({ data }: MessageEvent<Forwarded>) => {
          hold(data.load, data.records);
          forwardsIn.set(data.load, (forwardsIn.get(data.load) ?? 0) + 1);
          buildWhenComplete(data.load);
        };
        return;
      case "records":
        try {
          const records = request.pages.map((p) => buildPageRecord(p.rel, p.text, p.mtimeMs));
          hold(request.load, records);
          reply({ id: request.id, value: records }, []);
        } catch (error) {
          reply({ id: request.id, error: errorText(error) }, []);
        }
        return;
      case "forward": {
        const records = [...(held.get(request.load)?.values() ?? [])];
        held.delete(request.load);
        ports[0]?.postMessage({ load: request.load, records } satisfies Forwarded);
        return;
      }
      case "index":
        asked.set(request.load, request);
        buildWhenComplete(request.load);
        return;
      case "drop":
        dropped.add(request.load);
        held.delete(request.load);
        forwardsIn.delete(request.load);
        asked.delete(request.load);
        return;
    }
  };
}
