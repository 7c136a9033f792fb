// The index worker: parses pages into records and builds the index from records, off the
// page's thread, so a large folder never holds up input and drawing.
import { buildPageRecord } from "./page-record";
import { buildWikiIndex } from "./build-index";
import type { IndexRequest, IndexReply } from "./index-builder";

self.onmessage = (event: MessageEvent<IndexRequest>) => {
  const request = event.data;
  let reply: IndexReply;
  try {
    reply =
      request.kind === "records"
        ? {
            id: request.id,
            value: request.pages.map((p) => buildPageRecord(p.rel, p.text, p.mtimeMs)),
          }
        : { id: request.id, value: buildWikiIndex(request.records) };
  } catch (error) {
    reply = { id: request.id, error: error instanceof Error ? error.message : String(error) };
  }
  self.postMessage(reply);
};
