// The layout worker as the app runs it: one request, one reply.
import { parentPort, workerData } from "node:worker_threads";

const { computeMapLayout } = await import(workerData.bundle);
parentPort.on("message", (request) => parentPort.postMessage(computeMapLayout(request)));
