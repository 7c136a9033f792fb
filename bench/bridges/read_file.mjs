// Times readFile (the bytes landing in a fresh array in the page) on a 200 MB file against
// the physical limit, a small program reading the same file into freshly allocated memory,
// and against cat; every side reads from the page cache, the sides alternating run by run.
import { spawnSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { startApp } from "../../e2e/lib/app.mjs";
import { RUNS, alternate, describe, median, summary, timed } from "../lib/timing.mjs";

const SIZE = 200 * 1024 * 1024;
const reader = path.join(process.argv[2], "bench", "fresh_read");

const app = await startApp();
try {
  const file = path.join(app.dirs.home, "bench.bin");
  const bytes = randomBytes(SIZE);
  writeFileSync(file, bytes);
  spawnSync("cat", [file], { stdio: ["ignore", "ignore", "inherit"] }); // into the page cache

  const readInPage = (digest) =>
    app.session.executeAsync(
      `const [p, digest, done] = arguments;
       const t0 = performance.now();
       window.__vantle_e2e.readFile(p).then(async (b) => {
         const ms = performance.now() - t0;
         const hash = digest ? Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", b)), (x) => x.toString(16).padStart(2, "0")).join("") : null;
         done({ ms, n: b.length, hash });
       }, (e) => done({ error: String(e) }));`,
      file,
      digest,
    );
  const first = await readInPage(true);
  if (
    first.error ||
    first.n !== SIZE ||
    first.hash !== createHash("sha256").update(bytes).digest("hex")
  )
    throw new Error(
      `readFile answered other bytes: ${JSON.stringify({ ...first, hash: undefined })}`,
    );

  const page = async () => {
    const r = await readInPage(false);
    if (r.error || r.n !== SIZE) throw new Error(`readFile failed: ${JSON.stringify(r)}`);
    return r.ms;
  };
  const fresh = async () => {
    const r = spawnSync(reader, [file], { encoding: "utf8" });
    if (r.status !== 0) throw new Error(`fresh_read failed: ${r.stderr}`);
    return Number(r.stdout.split(" ")[0]);
  };
  const { a: pageMs, b: freshMs } = await alternate(RUNS, page, fresh);
  const { a: pageCatMs, b: catMs } = await alternate(RUNS, page, async () =>
    timed(() => spawnSync("sh", ["-c", 'cat "$0" > /dev/null', file])),
  );
  console.log(`readFile 200 MB: first call ${first.ms.toFixed(0)} ms; ${describe(pageMs)}`);
  console.log(`fresh-memory reader: ${describe(freshMs)}; cat: ${describe(catMs)}`);
  summary("readFile 200 MB", "C reader, fresh memory", median(pageMs) / median(freshMs), "<= 2");
  summary("readFile 200 MB", "cat from the page cache", median(pageCatMs) / median(catMs), "<= 2");
} finally {
  await app.stop();
}
