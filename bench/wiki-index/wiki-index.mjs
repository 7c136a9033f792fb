// Indexes a folder of 5,000 pages (listing, reading, front matter, links, resolution and
// backlinks) against grep -r finding the same wiki links in the same files, each run from
// a cold start of the index; then refreshes the unchanged folder with the pages of the
// previous load, as a focus refresh does. Runs alternate which side goes first; medians and
// their ratio print.
import { execFileSync } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { bundleForNode } from "../lib/bundle.mjs";
import { median, summary } from "../lib/timing.mjs";
import { smallPages } from "../page-model/corpus.mjs";

const RUNS = Number(process.env.RUNS ?? 7);
const PAGES = Number(process.env.PAGES ?? 5000);
const here = import.meta.dirname;

const { loadWikiIndex } = await bundleForNode(path.join(here, "entry.ts"));

// The pages spread over the four page folders, some a level deeper.
const kb = mkdtempSync(path.join(tmpdir(), "vantle-bench-kb-"));
const folders = ["questions", "sources", "concepts", "entities", "concepts/宏观"];
for (const f of folders) mkdirSync(path.join(kb, f), { recursive: true });
smallPages(PAGES).forEach((text, i) =>
  writeFileSync(path.join(kb, folders[i % folders.length], `页面${i}.md`), text),
);

// The folder as the listing command answers it: every entry with its time, hidden ones
// left out. Files are read and listed directly, as the native commands do, so that the
// figure is the index's own work and not the thread pool's queue.
function listTree(dir = kb, prefix = "") {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith(".")) continue;
    const rel = prefix + entry.name;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      out.push({ relPath: rel, name: entry.name, isDir: true, mtimeMs: null });
      out.push(...listTree(full, `${rel}/`));
    } else {
      out.push({ relPath: rel, name: entry.name, isDir: false, mtimeMs: statSync(full).mtimeMs });
    }
  }
  return out;
}
const source = {
  listTree: async () => listTree(),
  readFiles: async (rels) => rels.map((rel) => readFileSync(path.join(kb, rel), "utf8")),
};

async function timed(fn) {
  globalThis.gc?.();
  const start = process.hrtime.bigint();
  const value = await fn();
  return [Number(process.hrtime.bigint() - start) / 1e6, value];
}

const grep = () =>
  execFileSync("grep", ["-r", "-o", "-h", "-E", String.raw`\[\[[^]|#]+`, kb], {
    maxBuffer: 1 << 28,
    encoding: "utf8",
  });

const ours = [];
const peer = [];
const refresh = [];
const listing = [];
const beyond = [];
let links = 0;
for (let run = 0; run < RUNS + 1; run++) {
  const grepFirst = run % 2 === 1;
  const [gBefore, foundBefore] = grepFirst ? await timed(grep) : [];
  const loaded = { pages: new Map(), index: null };
  const [cold, index] = await timed(() => loadWikiIndex(source, loaded));
  // The listing of this refresh is timed inside it.
  let listed = 0;
  const timedSource = {
    ...source,
    listTree: async () => {
      const start = process.hrtime.bigint();
      const entries = listTree();
      listed = Number(process.hrtime.bigint() - start) / 1e6;
      return entries;
    },
  };
  const [again, same] = await timed(() => loadWikiIndex(timedSource, loaded));
  const [g, found] = grepFirst ? [gBefore, foundBefore] : await timed(grep);
  if (same.byRel.size !== PAGES || index.byRel.size !== PAGES) throw new Error("pages missing");
  links = found.split("\n").length - 1;
  if (run > 0) {
    ours.push(cold);
    refresh.push(again);
    peer.push(g);
    listing.push(listed);
    beyond.push(again - listed);
  }
}
rmSync(kb, { recursive: true, force: true });

console.log(
  `${PAGES} pages: index median ${median(ours).toFixed(1)} ms; grep -r for the ${links} wiki links median ${median(peer).toFixed(1)} ms`,
);
summary("wiki index, 5,000 pages", "grep -r for the links", median(ours) / median(peer), "<= 2");
// The listing stands in for the native one here; the rest is the index's own work.
console.log(
  `refresh of the unchanged folder: median ${median(refresh).toFixed(1)} ms, of which listing the folder ` +
    `${median(listing).toFixed(1)} ms: ${median(beyond).toFixed(1)} ms beyond the listing  (target < 50 ms)`,
);
