// Reads a page into the editor document and writes it back (a 1 MB page, and 5,000 small
// pages with front matter), against marked turning the same text into HTML, the whole of
// what marked does with it. Runs alternate which side goes first; each workload prints the
// median of its times and the ratio of the medians with the spread of the per-run ratios.
import path from "node:path";
import { bundleForNode } from "../lib/bundle.mjs";
import { median, summary } from "../lib/timing.mjs";
import { bigPage, smallPages } from "./corpus.mjs";

const RUNS = Number(process.env.RUNS ?? 7);
const here = import.meta.dirname;

// The sources bundled as the app bundles them (same aliases), for Node.
const { parsePageMarkdown, serializePageMarkdown, splitPageText, joinPageText, Marked } =
  await bundleForNode(path.join(here, "entry.ts"));
const marked = new Marked({ gfm: true });

const convert = (page) => {
  const parts = splitPageText(page);
  return joinPageText(parts, serializePageMarkdown(parsePageMarkdown(parts.body)));
};

// Each timing starts with a collected heap, so neither side pays for the other's garbage.
function timed(fn) {
  globalThis.gc?.();
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const workloads = [
  { name: "one page of 1 MB", pages: [bigPage(1 << 20)] },
  { name: "5,000 small pages", pages: smallPages(5000) },
];

for (const { name, pages } of workloads) {
  const bytes = pages.reduce((n, p) => n + Buffer.byteLength(p), 0);
  // The conversion must give every page back unchanged, or the figure means nothing.
  const changed = pages.filter((page) => convert(page) !== page).length;
  if (changed) throw new Error(`${name}: ${changed} pages did not come back unchanged`);
  const ours = [];
  const peer = [];
  for (let run = 0; run < RUNS + 1; run++) {
    const ourSide = () => timed(() => pages.forEach(convert));
    const peerSide = () => timed(() => pages.forEach((page) => marked.parse(page)));
    let a, b;
    if (run % 2 === 0) (a = ourSide()), (b = peerSide());
    else (b = peerSide()), (a = ourSide());
    // The first pair warms both up.
    if (run > 0) {
      ours.push(a);
      peer.push(b);
    }
  }
  const ratios = ours.map((ms, i) => ms / peer[i]);
  console.log(
    `${name} (${(bytes / 1048576).toFixed(2)} MB): read and write median ${median(ours).toFixed(1)} ms; ` +
      `marked to HTML median ${median(peer).toFixed(1)} ms`,
  );
  console.log(
    `per-run ratios ${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)} over ${RUNS} runs`,
  );
  summary(`page model, ${name}`, "marked to HTML", median(ours) / median(peer), "<= 3");
}
