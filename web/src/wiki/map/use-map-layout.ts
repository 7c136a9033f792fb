// The map's positions for one root: read from the stored layout, completed by a worker run
// when some node has none, and kept with the drags not yet saved. Each run has a generation;
// a superseded run's worker is ended and its reply ignored.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { KnowledgeGraph } from "./graph";
import { NODE_HEIGHT, NODE_WIDTH, type Point, type Positions } from "./layout";
import { readMapPositions, writeMapPositions } from "./layout-store";
import { startLayoutRun } from "./layout-worker";

export const READ_FAILED = "地图位置读取失败，请重试；原位置不会被覆盖。";
export const SAVE_FAILED = "位置未保存，请重试。";

export interface MapLayout {
  positions: Positions;
  busy: boolean;
  // A failed read or layout run, offered a retry.
  layoutError: string | null;
  saveError: string | null;
  retry(): void;
  // A drag in progress: the position in memory only.
  moveNode(id: string, point: Point): void;
  // The end of a drag: the positions written.
  saveNodes(): void;
}

export function useMapLayout(
  root: string | null,
  graph: KnowledgeGraph,
  canPrune: boolean,
  disabled: boolean,
): MapLayout {
  const [positions, setPositions] = useState<Positions>({});
  const [attempt, setAttempt] = useState(0);
  // One token per layout run; the run settles it with its outcome.
  const run = useMemo(
    () => ({ root, graph, canPrune, disabled, attempt }),
    [root, graph, canPrune, disabled, attempt],
  );
  const [settled, setSettled] = useState<{ run: object; error: string | null } | null>(null);
  const done = settled !== null && settled.run === run;
  const busy = disabled || root === null || !done;
  const layoutError = done ? settled.error : null;
  const [saveError, setSaveError] = useState<string | null>(null);
  const generation = useRef(0);
  // Positions held for the current root: adopted layouts and drags.
  const memory = useRef<{ root: string | null; positions: Positions; drags: Positions }>({
    root: null,
    positions: {},
    drags: {},
  });
  const latest = useRef({ graph, canPrune });
  useEffect(() => {
    latest.current = { graph, canPrune };
  });

  const save = useCallback((forRoot: string, all: Positions) => {
    const { graph: g, canPrune: prune } = latest.current;
    writeMapPositions(
      forRoot,
      all,
      g.nodes.map((n) => n.id),
      prune,
    ).then(
      () => setSaveError(null),
      (error: unknown) => {
        console.warn("[knowledgeMap] positions not saved", error);
        setSaveError(SAVE_FAILED);
      },
    );
  }, []);

  useEffect(() => {
    const gen = ++generation.current;
    if (memory.current.root !== root) memory.current = { root, positions: {}, drags: {} };
    if (disabled || root === null) return;
    let cancel: (() => void) | null = null;
    const live = () => gen === generation.current;
    const adopt = (merged: Positions, reply: Positions) => {
      const all: Positions = { ...merged, ...reply, ...memory.current.drags };
      const kept: Positions = {};
      if (canPrune) {
        for (const node of graph.nodes) {
          const at = all[node.id];
          if (at) kept[node.id] = at;
        }
      } else Object.assign(kept, all);
      memory.current.positions = kept;
      setPositions(kept);
      setSettled({ run, error: null });
      save(root, kept);
    };
    void (async () => {
      let stored: Positions;
      try {
        stored = await readMapPositions(root);
      } catch (error) {
        if (!live()) return;
        console.warn("[knowledgeMap] positions not read", error);
        setSettled({ run, error: READ_FAILED });
        return;
      }
      if (!live()) return;
      const merged: Positions = {
        ...stored,
        ...memory.current.positions,
        ...memory.current.drags,
      };
      if (graph.nodes.every((n) => merged[n.id])) {
        adopt(merged, {});
        return;
      }
      const worker = startLayoutRun({
        nodes: graph.nodes.map((n) => ({ id: n.id, width: NODE_WIDTH, height: NODE_HEIGHT })),
        edges: graph.edges.map((e) => ({ source: e.source, target: e.target })),
        positions: merged,
      });
      cancel = worker.cancel;
      try {
        const reply = await worker.result;
        if (live()) adopt(merged, reply);
      } catch (error) {
        if (!live()) return;
        setSettled({ run, error: error instanceof Error ? error.message : String(error) });
      }
    })();
    return () => cancel?.();
  }, [run, root, graph, canPrune, disabled, save]);

  const moveNode = useCallback((id: string, point: Point) => {
    memory.current.drags = { ...memory.current.drags, [id]: point };
    memory.current.positions = { ...memory.current.positions, [id]: point };
    setPositions(memory.current.positions);
  }, []);

  const saveNodes = useCallback(() => {
    const { root: forRoot, positions: all } = memory.current;
    if (forRoot !== null) save(forRoot, all);
  }, [save]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { positions, busy, layoutError, saveError, retry, moveNode, saveNodes };
}
