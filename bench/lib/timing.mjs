// Timing helpers the Node benchmarks share.

// Milliseconds a synchronous call takes.
export function timed(fn) {
  const t0 = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

export const best = (xs) => Math.min(...xs);
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
