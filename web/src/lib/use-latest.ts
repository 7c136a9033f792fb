// The latest value of a prop or argument, for listeners and timers that were set up once
// and must not be torn down each time it changes. It is updated after each render commits
// (never during one, which React may discard), before any effect or event can read it.
import { useLayoutEffect, useRef, type RefObject } from "react";

export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
