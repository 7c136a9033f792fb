// The layout worker: one request, one reply. The page thread starts one worker per layout
// run and ends it after the reply.
import { computeMapLayout, type LayoutRequest } from "./layout";

self.onmessage = (event: MessageEvent<LayoutRequest>) => {
  self.postMessage(computeMapLayout(event.data));
};
