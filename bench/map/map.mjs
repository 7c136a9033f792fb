// The knowledge map's first layout (2,000 unplaced nodes, 6,000 links) as the app runs it:
// a worker started for the run, the request posted, the reply awaited, the worker ended.
// The peer is d3-force run directly in this thread on the same graph with the same forces
// and tick count. Runs alternate which side goes first; medians and their ratio print. While the worker runs,
// this thread's event loop keeps turning: its longest pause is printed too.
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Worker } from "node:worker_threads";
import { bundleFileForNode } from "../lib/bundle.mjs";
import { RUNS, alternate, median, summary } from "../lib/timing.mjs";

const NODES = Number(process.env.NODES ?? 2000);
const LINKS = Number(process.env.LINKS ?? 6000);
const here = import.meta.dirname;
const require = createRequire(path.resolve(here, "../../web/package.json"));
const d3 = await import(pathToFileURL(require.resolve("d3-force")).href);

const out = mkdtempSync(path.join(tmpdir(), "vantle-bench-map-"));
const bundle = pathToFileURL(await bundleFileForNode(path.join(here, "entry.ts"), out)).href;

// A fixed pseudo-random graph: every run and both sides lay out the same one. The generator
// works in exact 32-bit steps: in doubles the product loses its low bits and the sequence
// repeats after 11,154 values, fewer than the distinct pairs 6,000 links need.
let seed = 1;
const random = () => (seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff) / 2147483648;
const ids = Array.from({ length: NODES }, (_, i) => `page:concepts/页面${i}.md`);
const edges = [];
const seen = new Set();
while (edges.length < LINKS) {
  const a = Math.floor(random() * NODES);
  const b = Math.floor(random() * NODES);
  const key = a < b ? `${a} ${b}` : `${b} ${a}`;
  if (a === b || seen.has(key)) continue;
  seen.add(key);
  edges.push({ source: ids[a], target: ids[b] });
}
const request = {
  nodes: ids.map((id) => ({ id, width: 96, height: 40 })),
  edges,
  positions: {},
};

function inWorker() {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    let longest = 0;
    let last = process.hrtime.bigint();
    const beat = setInterval(() => {
      const now = process.hrtime.bigint();
      longest = Math.max(longest, Number(now - last) / 1e6);
      last = now;
    }, 5);
    const worker = new Worker(new URL("./worker.mjs", import.meta.url), {
      workerData: { bundle },
    });
    worker.once("message", (positions) => {
      const ms = Number(process.hrtime.bigint() - start) / 1e6;
      clearInterval(beat);
      void worker.terminate();
      if (Object.keys(positions).length !== NODES) reject(new Error("nodes missing"));
      else resolve({ ms, longest });
    });
    worker.once("error", reject);
    worker.postMessage(request);
  });
}

function direct() {
  const start = process.hrtime.bigint();
  const nodes = ids.map((id) => ({ id }));
  const links = edges.map((e) => ({ ...e }));
  const sim = d3
    .forceSimulation(nodes)
    .stop()
    .force(
      "link",
      d3
        .forceLink(links)
        .id((n) => n.id)
        .distance(165)
        .strength(0.3),
    )
    .force("charge", d3.forceManyBody().strength(-180))
    .force("collide", d3.forceCollide(60).iterations(3))
    .force("x", d3.forceX(0).strength(0.025))
    .force("y", d3.forceY(0).strength(0.025));
  sim.tick(300);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// Each layout costs tens of seconds of CPU here (d3-force's many-body and collision forces
// over 300 ticks), so there is no extra warm-up round: the runs alternate from the first.
const pauses = [];
const { a: ours, b: peer } = await alternate(
  RUNS,
  async (run) => {
    const { ms, longest } = await inWorker();
    pauses.push(longest);
    console.log(`run ${run + 1}: layout in a worker ${ms.toFixed(0)} ms`);
    return ms;
  },
  (run) => {
    const ms = direct();
    console.log(`run ${run + 1}: d3-force directly ${ms.toFixed(0)} ms`);
    return ms;
  },
);
rmSync(out, { recursive: true, force: true });

console.log(
  `${NODES} nodes, ${LINKS} links: layout in a worker median ${median(ours).toFixed(1)} ms; d3-force directly median ${median(peer).toFixed(1)} ms`,
);
summary("map layout in a worker, 2,000 nodes", "d3-force directly", median(ours) / median(peer), "<= 1.5");
console.log(
  `longest pause of the starting thread during a worker layout: median ${median(pauses).toFixed(1)} ms  (target < 50 ms)`,
);
