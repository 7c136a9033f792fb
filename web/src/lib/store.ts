// A small state container for the page's stores: plain objects with actions, read in React
// through useStore with a selector, so a view re-renders only when its slice changes.
import { useSyncExternalStore } from "react";

export interface Store<T> {
  getState(): T;
  // Merges a partial state (or the result of a function of the current state).
  setState(patch: Partial<T> | ((state: T) => Partial<T>)): void;
  subscribe(listener: () => void): () => void;
}

export function createStore<T extends object>(
  init: (set: Store<T>["setState"], get: () => T) => T,
): Store<T> {
  let state: T;
  const listeners = new Set<() => void>();
  const get = () => state;
  const set: Store<T>["setState"] = (patch) => {
    const next = typeof patch === "function" ? patch(state) : patch;
    state = { ...state, ...next };
    for (const l of [...listeners]) l();
  };
  state = init(set, get);
  return {
    getState: get,
    setState: set,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useStore<T, S>(store: Store<T>, selector: (state: T) => S): S {
  return useSyncExternalStore(
    store.subscribe,
    () => selector(store.getState()),
    () => selector(store.getState()),
  );
}
