// Choosing a knowledge-base folder in the real app, as the user waits for it: the time
// from the folder dialog's answer to the topics board drawn with every topic card, for a
// folder of 1,000 and of 5,000 pages that has never been chosen (no history yet), against
// a small Node program that reads every page of the same folder and parses its front matter and
// links. Also the page's longest gap between two frames from the answer (the start of the
// page's work that puts the board in the button's place) until 2 s after the board is drawn
// and every page indexed (the board can be whole before the index is); the gap from the
// press is printed too: it holds the native dialog's showing and closing, when the web view
// draws nothing while no script of the page runs, and which the user sees as the dialog,
// not as the page stalling. Each run starts a fresh app on a fresh copy of the folder; the
// two sides take turns going first, and the sizes too.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { startApp, waitFor } from "../../e2e/lib/app.mjs";
import { call } from "../../e2e/lib/wiki.mjs";
import { layOut } from "./folder.mjs";
import { RUNS, describe, median, summary } from "../lib/timing.mjs";

const peerProgram = path.join(import.meta.dirname, "peer.mjs");
const SETTLE_MS = 2000;

// Queues the folder as the dialog's answer, presses the board's button, and follows the
// frames: the time until every topic card is drawn, and the longest gap between two frames
// until SETTLE_MS after that and after window.__boardIndexed is set (once every page is
// indexed), from the answer and from the press. Answers at once; the outcome lands in
// window.__boardBench.
const chooseAndTime = `const [want, settle, done] = arguments;
  const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "选择 wiki 目录");
  if (!button) return done("no button");
  window.__boardBench = null;
  window.__boardIndexed = null;
  let last = performance.now(), gap = 0, gapBefore = 0, gapPress = 0, drawn = null;
  // The moment the answer is in the page: the start of the task whose change of the document
  // removes the button, so that the page's own first drawing counts. A heartbeat of timer
  // tasks, idle while the dialog is shown, marks the last moment before it (at most a few
  // milliseconds early).
  let answered = null, beat = performance.now();
  const heartbeat = () => {
    beat = performance.now();
    if (answered === null) setTimeout(heartbeat, 0);
  };
  heartbeat();
  const seen = new MutationObserver(() => {
    if (button.isConnected) return;
    answered = beat;
    seen.disconnect();
  });
  seen.observe(document.body, { childList: true, subtree: true });
  const t0 = performance.now();
  button.click();
  const tick = () => {
    const now = performance.now();
    gapPress = Math.max(gapPress, now - last);
    if (answered !== null) gap = Math.max(gap, now - Math.max(last, answered));
    last = now;
    if (drawn === null && document.querySelectorAll("[data-topic-card]").length >= want) {
      drawn = now - t0;
      gapBefore = gap;
    }
    const indexed = window.__boardIndexed;
    if (drawn !== null && indexed !== null && now - Math.max(t0 + drawn, indexed) >= settle)
      window.__boardBench = { ms: drawn, indexedMs: indexed - t0, gap, gapBefore, gapPress };
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  done(null);`;

function peer(dir) {
  const start = process.hrtime.bigint();
  const ran = spawnSync(process.execPath, [peerProgram, dir], { encoding: "utf8" });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (ran.status !== 0) throw new Error(`the peer failed: ${ran.stderr}`);
  return ms;
}

// With peerAfter, the peer reads the same folder once the app has committed it.
async function appSide(template, pages, questions, peerAfter) {
  const app = await startApp();
  try {
    const { session, dirs } = app;
    const root = path.join(dirs.home, "知识库");
    execFileSync("cp", ["-r", template, root]);
    await session.waitFor(
      `return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "选择 wiki 目录")`,
      { timeoutMs: 60000 },
    );
    await call(session, "dialogRespond", root);
    const started = await session.executeAsync(chooseAndTime, questions, SETTLE_MS);
    if (started !== null) throw new Error(`could not choose the folder: ${started}`);
    // Asked a few times a second: the index's progress, then the outcome.
    await waitFor(
      async () => {
        const progress = await call(session, "wikiIndexProgress");
        return !progress.loading && progress.pages === pages;
      },
      "every page indexed",
      300000,
    );
    await session.execute("window.__boardIndexed = performance.now()");
    const outcome = await waitFor(
      () => session.execute("return window.__boardBench"),
      "the board",
      300000,
    );
    // The same board and index as ever: every page indexed, and the folder's first commit
    // made in the background.
    const state = await session.request(
      "POST",
      "/execute/async",
      {
        script:
          "const done = arguments[0]; Promise.resolve(window.__vantle_e2e.wikiIndexState()).then(done);",
        args: [],
      },
      300000,
    );
    if (state.pages.length !== pages)
      throw new Error(`indexed ${state.pages.length} of ${pages} pages`);
    await waitFor(
      () => spawnSync("git", ["-C", root, "rev-parse", "--verify", "HEAD"]).status === 0,
      "the first commit",
      300000,
    );
    return { ...outcome, peerMs: peerAfter ? peer(root) : null };
  } finally {
    await app.stop();
  }
}

const work = mkdtempSync(path.join(tmpdir(), "vantle-bench-board-"));
try {
  const sizes = [1000, 5000].map((pages) => {
    const template = path.join(work, `kb-${pages}`);
    const questions = layOut(template, pages);
    return { pages, template, questions, app: [], peer: [], gap: [], gapBefore: [], gapPress: [] };
  });
  for (let run = 0; run < RUNS; run++) {
    const order = run % 2 === 0 ? sizes : [...sizes].reverse();
    for (const size of order) {
      // The peer goes first on odd runs, on the folder the app is about to choose.
      const peerFirst = run % 2 === 1 ? peer(size.template) : null;
      const r = await appSide(size.template, size.pages, size.questions, peerFirst === null);
      size.app.push(r.ms);
      size.peer.push(peerFirst ?? r.peerMs);
      size.gap.push(r.gap);
      size.gapBefore.push(r.gapBefore);
      size.gapPress.push(r.gapPress);
      console.log(
        `run ${run + 1}, ${size.pages} pages: board ${r.ms.toFixed(0)} ms, peer ${size.peer.at(-1).toFixed(0)} ms, ` +
          `index whole at ${r.indexedMs.toFixed(0)} ms, longest frame gap ${r.gap.toFixed(0)} ms ` +
          `(${r.gapPress.toFixed(0)} ms from the press)`,
      );
      await sleep(500);
    }
  }
  for (const s of sizes) {
    console.log(
      `${s.pages} pages (${s.questions} topics): board ${describe(s.app)}; peer ${describe(s.peer)}; ` +
        `longest frame gap until drawn ${describe(s.gapBefore)}, until ${SETTLE_MS / 1000} s later ${describe(s.gap)}, ` +
        `from the press ${describe(s.gapPress)}`,
    );
  }
  for (const s of sizes) {
    const n = s.pages.toLocaleString("en");
    summary(
      `folder chosen → board drawn, ${n} pages`,
      "a Node program reading and parsing every page",
      median(s.app) / median(s.peer),
      "<= 3",
    );
    summary(`longest frame gap choosing ${n} pages`, "100 ms", median(s.gap) / 100, "<= 1");
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
