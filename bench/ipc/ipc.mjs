// Round trips of a no-op command against fetches of a small embedded file (the 275-byte
// logo; the payload size is negligible next to the round trip), in the same page, batch by
// batch in turn; the figures are medians over the batches.
import { startApp } from "../../e2e/lib/app.mjs";
import { summary } from "../lib/timing.mjs";

const N = Number(process.env.CALLS ?? 2000);
const app = await startApp({ env: {} });
try {
  const r = await app.session.executeAsync(
    `const [n, done] = arguments;
     const { invoke } = window.__vantle_e2e;
     const stats = (t) => { const s = [...t].sort((a, b) => a - b); return { p50: s[Math.floor(s.length / 2)], p99: s[Math.floor(s.length * 0.99)], total: t.reduce((a, b) => a + b, 0) }; };
     (async () => {
       const ipc = [], fetches = [];
       for (let i = 0; i < 100; i++) { await invoke("get_extension_import_token").catch(() => {}); await (await fetch("/logo.svg")).text(); }
       // The page clock ticks in whole milliseconds, so each sample is the mean of a batch.
       const B = 20;
       for (let i = 0; i < n / B; i++) {
         let t = performance.now();
         for (let k = 0; k < B; k++) await invoke("get_extension_import_token").catch(() => {});
         ipc.push((performance.now() - t) / B);
         t = performance.now();
         for (let k = 0; k < B; k++) await (await fetch("/logo.svg")).text();
         fetches.push((performance.now() - t) / B);
       }
       done({ ipc: stats(ipc), fetch: stats(fetches) });
     })();`,
    N,
  );
  const perSecond = (s) => Math.round(1000 / (s.total / (N / 20)));
  console.log(
    `command round trip  p50 ${r.ipc.p50.toFixed(3)} ms  p99 ${r.ipc.p99.toFixed(3)} ms  ${perSecond(r.ipc)} calls/s`,
  );
  console.log(
    `embedded file fetch p50 ${r.fetch.p50.toFixed(3)} ms  p99 ${r.fetch.p99.toFixed(3)} ms  ${perSecond(r.fetch)} fetches/s`,
  );
  summary("IPC no-op round trip", "embedded file fetch", r.ipc.p50 / r.fetch.p50, "<= 1.5");
} finally {
  await app.stop();
}
