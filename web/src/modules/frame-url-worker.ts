// Gives module frame documents their blob: addresses. A blob: document keeps the policy of
// the context that made its address: the page's own admits no blob: script, while this
// worker's (the app's policy, served with its script) does, as a module frame needs for the
// scripts it makes itself.
import type { FrameUrlReply, FrameUrlRequest } from "./frame-url";

self.onmessage = (event: MessageEvent<FrameUrlRequest>) => {
  const request = event.data;
  if ("revoke" in request) {
    URL.revokeObjectURL(request.revoke);
    return;
  }
  const url = URL.createObjectURL(new Blob([request.text], { type: "text/html" }));
  self.postMessage({ id: request.id, url } satisfies FrameUrlReply);
};
