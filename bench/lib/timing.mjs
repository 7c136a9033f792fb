// Timing helpers the Node benchmarks share.
// Milliseconds a synchronous call takes.
export function timed(fn) {
  const t0 = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

export const best = (xs) => Math.min(...xs);
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// How many times each side runs; at least five.
export const RUNS = Math.max(5, Number(process.env.BENCH_RUNS ?? 5));

// Runs two sides `runs` times each, alternating which goes first, so drift on a shared
// machine falls on both; answers the milliseconds of each side.
export async function alternate(runs, sideA, sideB) {
  const a = [];
  const b = [];
  for (let i = 0; i < runs; i++) {
    if (i % 2 === 0) {
      a.push(await sideA(i));
      b.push(await sideB(i));
    } else {
      b.push(await sideB(i));
      a.push(await sideA(i));
    }
  }
  return { a, b };
}

// "median 12.3 ms (10.1–15.0)".
export const describe = (xs) =>
  `median ${median(xs).toFixed(1)} ms (${best(xs).toFixed(1)}–${Math.max(...xs).toFixed(1)})`;

// One row of `make bench`'s summary table (bench/run.sh collects the "summary" lines).
// `ratio` is the path's median over the peer's; `goal` reads like "<= 1.5" or ">= 20".
export function summary(path, peer, ratio, goal) {
  console.log(["summary", path, peer, ratio.toFixed(2), goal].join("\t"));
}

// The web view's performance.now() counts whole milliseconds, so a page figure of a few
// milliseconds is mostly its rounding. A page script's body that runs `body` `reps` times
// back to back in one timed stretch (`rep` numbers the run) and answers the milliseconds of
// one run; `setup` runs before the clock starts.
export const timedInPage = (reps, body, setup = "") => `${setup}
  const t0 = performance.now();
  for (let rep = 0; rep < ${reps}; rep++) { ${body} }
  return (performance.now() - t0) / ${reps};`;
