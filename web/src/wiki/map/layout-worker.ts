// One layout run in a worker of its own; ended after the reply, on an error, or when the
// caller gives the run up.
import type { LayoutRequest, Positions } from "./layout";

export const LAYOUT_FAILED = "地图布局计算失败，请重试。";

export interface LayoutRun {
  result: Promise<Positions>;
  cancel(): void;
}

export function startLayoutRun(request: LayoutRequest): LayoutRun {
  let worker: Worker | null = null;
  let settle: ((error: Error | null, positions?: Positions) => void) | null = null;
  const result = new Promise<Positions>((resolve, reject) => {
    settle = (error, positions) => {
      settle = null;
      worker?.terminate();
      worker = null;
      if (error) reject(error);
      else resolve(positions!);
    };
    try {
      worker = new Worker(new URL("./force-worker.ts", import.meta.url), { type: "module" });
      worker.onmessage = (event: MessageEvent<Positions>) => settle?.(null, event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        console.warn("[knowledgeMap] layout worker failed", event.message);
        settle?.(new Error(LAYOUT_FAILED));
      };
      worker.onmessageerror = () => settle?.(new Error(LAYOUT_FAILED));
      worker.postMessage(request);
    } catch (error) {
      console.warn("[knowledgeMap] layout worker did not start", error);
      settle(new Error(LAYOUT_FAILED));
    }
  });
  return {
    result,
    cancel() {
      worker?.terminate();
      worker = null;
      settle = null;
    },
  };
}
