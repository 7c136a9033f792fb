// An index worker: parses pages into records and builds the index from records, off the
// page's thread, so a large folder never holds up input and drawing.
import { indexWorker, type WorkerRequest } from "./index-worker-core";

const handle = indexWorker((reply, transfer) => self.postMessage(reply, { transfer }));
self.onmessage = (event: MessageEvent<WorkerRequest>) => handle(event.data);
