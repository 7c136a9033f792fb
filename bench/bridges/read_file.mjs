// Times readFile (the file-system bridge, bytes landing in the page) on a 200 MB file and
// compares it with cat of the same file, both from the page cache; best of five each, with
// the medians beside.
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { startApp } from "../../e2e/lib/app.mjs";
import { best, median, timed } from "../lib/timing.mjs";

const SIZE = 200 * 1024 * 1024;
const RUNS = 5;

const app = await startApp();
try {
  const file = path.join(app.dirs.home, "bench.bin");
  writeFileSync(file, randomBytes(SIZE));
  spawnSync("cat", [file], { stdio: ["ignore", "ignore", "inherit"] });  // into the page cache

  const cat = [], page = [];
  for (let i = 0; i < RUNS; i++) {
    cat.push(timed(() => spawnSync("sh", ["-c", 'cat "$0" > /dev/null', file])));
    const r = await app.session.executeAsync(
      `const [p, done] = arguments;
       const t0 = performance.now();
       window.__vantle_e2e.readFile(p).then((b) => done({ ms: performance.now() - t0, n: b.length }), (e) => done({ error: String(e) }));`,
      file,
    );
    if (r.error || r.n !== SIZE) throw new Error(`readFile failed: ${JSON.stringify(r)}`);
    page.push(r.ms);
  }
  console.log(`readFile 200 MB: best ${best(page).toFixed(0)} ms, median ${median(page).toFixed(0)} ms; ` +
    `cat: best ${best(cat).toFixed(0)} ms, median ${median(cat).toFixed(0)} ms`);
  console.log(`ratio readFile / cat: ${(best(page) / best(cat)).toFixed(2)} (medians ${(median(page) / median(cat)).toFixed(2)}; target below 3)`);
} finally {
  await app.stop();
}
