// The page stack: navigation held in memory, oldest route first, never empty.
import { useCallback, useMemo, useRef, useState } from "react";
import type { PageRoute } from "./page-route";

export interface PageStack {
  stack: readonly PageRoute[];
  current: PageRoute;
  canBack: boolean;
  push(route: PageRoute): void;
  replace(route: PageRoute): void;
  back(): void;
  reset(route: PageRoute): void;
  // The route on top right now, including moves made earlier in this turn that have not
  // rendered yet; operations decide push or replace from it.
  latest(): PageRoute;
}

export function usePageStack(initialRoute: PageRoute): PageStack {
  // Each operation applies to the latest stack (held here), not to the last rendered one,
  // so several operations in one turn all land, in order.
  const [stack, setStack] = useState<readonly PageRoute[]>(() => [initialRoute]);
  const latestStack = useRef(stack);

  const apply = useCallback((next: readonly PageRoute[]) => {
    latestStack.current = next;
    setStack(next);
  }, []);

  const push = useCallback((route: PageRoute) => apply([...latestStack.current, route]), [apply]);
  const replace = useCallback(
    (route: PageRoute) => apply([...latestStack.current.slice(0, -1), route]),
    [apply],
  );
  const back = useCallback(() => {
    if (latestStack.current.length > 1) apply(latestStack.current.slice(0, -1));
  }, [apply]);
  const reset = useCallback((route: PageRoute) => apply([route]), [apply]);
  const latest = useCallback(() => latestStack.current.at(-1)!, []);

  return useMemo(
    () => ({
      stack,
      current: stack.at(-1)!,
      canBack: stack.length > 1,
      push,
      replace,
      back,
      reset,
      latest,
    }),
    [stack, push, replace, back, reset, latest],
  );
}
