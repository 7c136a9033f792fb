// What a module frame's bridge offers its code (window.readingModule), and the React hook
// that reads and writes the module's saved state through it.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";

export interface ReadingModule {
  getState(): Record<string, unknown>;
  setState(next: unknown): void;
  getText(id: string, fallback: string): string;
  setText(id: string, value: string): void;
  isTextEditing(): boolean;
}

export function readingModule(): ReadingModule {
  return (window as unknown as { readingModule: ReadingModule }).readingModule;
}

// Calls back on every one of the bridge's window events of that name.
export function useReadingEvent(name: string, onEvent: () => void): void {
  useEffect(() => {
    window.addEventListener(name, onEvent);
    return () => window.removeEventListener(name, onEvent);
  }, [name, onEvent]);
}

type State = Record<string, unknown>;

const subscribeState = (onChange: () => void) => {
  window.addEventListener("reading:state", onChange);
  return () => window.removeEventListener("reading:state", onChange);
};
// The stored state as JSON text: a snapshot that stays equal while the state does.
const storedText = () => JSON.stringify(readingModule().getState());

// The initial object fills the keys the stored state lacks, on reading only: a set replaces
// the stored state as a whole.
export function useModuleState<T extends State>(
  initial: T,
): [T, (next: T | ((current: T) => T)) => void] {
  const [first] = useState(initial);
  const stored = useSyncExternalStore(subscribeState, storedText);
  const state = useMemo(
    () => ({ ...first, ...(JSON.parse(stored) as State) }) as T,
    [first, stored],
  );
  const set = useCallback(
    (next: T | ((current: T) => T)) => {
      const current = { ...first, ...readingModule().getState() } as T;
      readingModule().setState(typeof next === "function" ? next(current) : next);
    },
    [first],
  );
  return [state, set];
}
