// A few long lists drawn a few items a frame until all are drawn, so that lists of hundreds
// appear without holding the window up. One list changes a frame: the web view lays out a
// single changed list in a fraction of the time it takes when several change in the same
// frame. With `oneAtATime`, new content of a list also waits for its list's frame (else it
// shows at once); a list with new content goes first, then the one furthest behind. What the
// items are drawn with (`decoration`, any value, compared by identity) passes to the items
// drawn before it came the same way, a slice of one list a frame: until then such an item
// keeps the one before; items drawn later take it at once.
// Lists of another `source` start afresh, nothing of the last one's shown. Each frame's slice
// is sized by what drawing and laying out the last one of its kind (items, or one decoration)
// cost, aiming at SLICE_MS a frame (the rest of the frame is paint and the page's other work),
// growing by half at most.
import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { useLatest } from "./use-latest";

const FIRST = 16;
const MIN_STEP = 8;
const MAX_STEP = 512;
const SLICE_MS = 30;

export interface RevealedList<T, D> {
  // The list as shown: its items drawn so far are the first `drawn`.
  items: readonly T[];
  drawn: number;
  // The decoration the item at this place is drawn with.
  decorationAt(place: number): D;
}

interface Shown<T, D> {
  source: unknown;
  lists: (readonly T[])[];
  drawn: number[];
  current: D;
  previous: D;
  // Per list, the items drawn when the current decoration came (from `decorated` up to
  // `drawnBefore`) still have the previous one.
  decorated: number[];
  drawnBefore: number[];
}

const fresh = <T, D>(
  source: unknown,
  lists: readonly (readonly T[])[],
  decoration: D,
): Shown<T, D> => ({
  source,
  lists: [...lists],
  drawn: lists.map(() => FIRST),
  current: decoration,
  previous: decoration,
  decorated: [],
  drawnBefore: [],
});

type Change = "adopt" | "draw" | "decorate";

export function useRevealed<T, D>(
  source: unknown,
  lists: readonly (readonly T[])[],
  oneAtATime: boolean,
  decoration: D,
): RevealedList<T, D>[] {
  const [state, setShown] = useState<Shown<T, D>>(() => fresh(source, lists, decoration));
  let shown = state;
  const listsOf = (s: Shown<T, D>) =>
    lists.map((list, i) => (oneAtATime ? (s.lists[i] ?? []) : list));
  const drawnIn = (s: Shown<T, D>, i: number) =>
    Math.min(s.drawn[i] ?? FIRST, listsOf(s)[i]!.length);
  if (shown.source !== source) {
    shown = fresh(source, lists, decoration);
    setShown(shown);
  } else if (shown.current !== decoration) {
    // Whatever was on its way out goes at once; the items drawn take the new one in turn.
    const before = shown;
    shown = {
      ...before,
      current: decoration,
      previous: before.current,
      decorated: [],
      drawnBefore: lists.map((_, i) => drawnIn(before, i)),
    };
    setShown(shown);
  }
  const latest = useLatest(lists);
  // The slice drawn last, and its kind; none before the first.
  const step = useRef<number | null>(null);
  const stepOf = useRef<unknown>(null);

  const current = listsOf(shown);
  const drawnOf = (i: number) => drawnIn(shown, i);
  const decoratedOf = (i: number) => shown.decorated[i] ?? 0;
  const toDecorate = (i: number) => Math.min(shown.drawnBefore[i] ?? 0, drawnOf(i));
  // Of the lists where `count` is below `limit`, the one where it is least.
  const fewest = (count: (i: number) => number, limit: (i: number) => number) => {
    let found = -1;
    current.forEach((_, i) => {
      if (count(i) < limit(i) && (found < 0 || count(i) < count(found))) found = i;
    });
    return found;
  };
  const stale = oneAtATime ? lists.findIndex((list, i) => shown.lists[i] !== list) : -1;
  const behind = fewest(
    (i) => shown.drawn[i] ?? FIRST,
    (i) => current[i]!.length,
  );
  const undecorated = fewest(decoratedOf, toDecorate);
  const [change, next]: [Change, number] =
    stale >= 0 ? ["adopt", stale] : behind >= 0 ? ["draw", behind] : ["decorate", undecorated];

  useEffect(() => {
    if (next < 0) {
      step.current = null;
      return;
    }
    const of = change === "decorate" ? shown.current : "items";
    if (stepOf.current !== of) step.current = null;
    stepOf.current = of;
    const frame = requestAnimationFrame(() => {
      const asked = step.current ?? FIRST;
      const started = performance.now();
      flushSync(() =>
        setShown((s) => {
          const grown = (counts: number[], from: number) => {
            const out = [...counts];
            out[next] = from + asked;
            return out;
          };
          if (change === "decorate")
            return { ...s, decorated: grown(s.decorated, s.decorated[next] ?? 0) };
          const adopted = [...s.lists];
          adopted[next] = latest.current[next] ?? [];
          return { ...s, lists: adopted, drawn: grown(s.drawn, s.drawn[next] ?? FIRST) };
        }),
      );
      // Laid out now rather than after this callback, so that the time is this slice's.
      document.documentElement.getBoundingClientRect();
      const spent = Math.max(1, performance.now() - started);
      step.current = Math.min(
        MAX_STEP,
        Math.ceil(asked * 1.5),
        Math.max(MIN_STEP, Math.round((asked * SLICE_MS) / spent)),
      );
    });
    return () => cancelAnimationFrame(frame);
  }, [latest, change, next, shown]);

  return current.map((items, i) => ({
    items,
    drawn: drawnOf(i),
    decorationAt: (place) =>
      place >= decoratedOf(i) && place < (shown.drawnBefore[i] ?? 0)
        ? shown.previous
        : shown.current,
  }));
}
