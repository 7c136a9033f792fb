// Node positions of the knowledge map, per knowledge-base root, in one settings row. Every
// write re-reads the row and merges, through one queue, so overlapping saves and saves for
// other roots never drop each other's entries. A malformed row is never overwritten.
import { readSetting, writeSetting } from "@/database/settings";
import { isDesktopApp } from "@/lib/shell";
import type { Point, Positions } from "./layout";

export const LAYOUT_SETTING = "wiki_graph_layout";
export const MALFORMED_LAYOUT = "地图位置数据格式错误";

type StoredLayout = Record<string, Positions>;

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

const isPoint = (v: unknown): v is Point =>
  isObject(v) &&
  typeof v.x === "number" &&
  Number.isFinite(v.x) &&
  typeof v.y === "number" &&
  Number.isFinite(v.y);

export function parseStoredLayout(value: string | null): StoredLayout {
  if (value === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    throw new Error(MALFORMED_LAYOUT);
  }
  if (!isObject(parsed)) throw new Error(MALFORMED_LAYOUT);
  const layout: StoredLayout = {};
  for (const [root, entry] of Object.entries(parsed)) {
    if (!isObject(entry)) throw new Error(MALFORMED_LAYOUT);
    const positions: Positions = {};
    for (const [id, point] of Object.entries(entry)) {
      if (!isPoint(point)) throw new Error(MALFORMED_LAYOUT);
      positions[id] = { x: point.x, y: point.y };
    }
    layout[root] = positions;
  }
  return layout;
}

const readAll = async () => parseStoredLayout(await readSetting(LAYOUT_SETTING));

let queue: Promise<unknown> = Promise.resolve();

function enqueue<T>(step: () => Promise<T>): Promise<T> {
  const run = queue.then(step, step);
  queue = run.catch(() => undefined);
  return run;
}

// The root's stored positions, once the writes queued before have settled.
export function readMapPositions(root: string): Promise<Positions> {
  if (!isDesktopApp()) return Promise.resolve({});
  return enqueue(async () => (await readAll())[root] ?? {});
}

export function writeMapPositions(
  root: string,
  positions: Positions,
  ids: Iterable<string>,
  prune: boolean,
): Promise<void> {
  if (!isDesktopApp()) return Promise.resolve();
  const copy: Positions = { ...positions };
  const keep = prune ? new Set(ids) : null;
  return enqueue(async () => {
    const all = await readAll();
    const merged: Positions = { ...(all[root] ?? {}), ...copy };
    if (keep) for (const id of Object.keys(merged)) if (!keep.has(id)) delete merged[id];
    all[root] = merged;
    await writeSetting(LAYOUT_SETTING, JSON.stringify(all));
  });
}
