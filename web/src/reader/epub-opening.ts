// One opening of a book in the reader, from its source until the reader closes it or opens
// another: the timers and listeners set up for it end with it.

export interface Opening {
  isCancelled(): boolean;
  later(fn: () => void, ms: number): ReturnType<typeof setTimeout>;
  cancelTimer(timer: ReturnType<typeof setTimeout>): void;
  // Run when the opening ends; at once when it has ended already.
  onEnd(cleanup: () => void): void;
  end(): void;
}

export function startOpening(): Opening {
  let cancelled = false;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const cleanups: (() => void)[] = [];
  return {
    isCancelled: () => cancelled,
    later(fn, ms) {
      const t = setTimeout(() => {
        timers.delete(t);
        fn();
      }, ms);
      timers.add(t);
      return t;
    },
    cancelTimer(timer) {
      clearTimeout(timer);
      timers.delete(timer);
    },
    onEnd(cleanup) {
      if (cancelled) cleanup();
      else cleanups.push(cleanup);
    },
    end() {
      cancelled = true;
      for (const t of timers) clearTimeout(t);
      timers.clear();
      for (const c of cleanups) c();
      cleanups.length = 0;
    },
  };
}
