// A changed block written as its source with only the edit put in. The writer may give a
// block back in other forms than its source had (the order of two marks around the same
// text, lines of a list item not indented as the writer indents them); where the edit lies
// elsewhere in the block, the source's text around it is kept as it was.

// Runs of characters that two texts share, in order: [start in a, start in b, length].
export type Runs = [number, number, number][];

// The shortest edit script between two texts (Myers' algorithm), as the runs they share;
// null when they differ in more than `limit` characters, where a splice would keep little.
export function sharedRuns(a: string, b: string, limit: number): Runs | null {
  const n = a.length;
  const m = b.length;
  const offset = limit + 1;
  const v = new Int32Array(2 * limit + 3);
  const trace: Int32Array[] = [];
  // Every index below is offset + k ± 1 with |k| <= d <= limit: inside the array.
  for (let d = 0; d <= limit; d++) {
    trace.push(v.slice());
    for (let k = -d; k <= d; k += 2) {
      let x =
        k === -d || (k !== d && v[offset + k - 1]! < v[offset + k + 1]!)
          ? v[offset + k + 1]!
          : v[offset + k - 1]! + 1;
      let y = x - k;
      while (x < n && y < m && a.charCodeAt(x) === b.charCodeAt(y)) {
        x++;
        y++;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) return backtrack(trace, n, m, d, offset);
    }
  }
  return null;
}

function backtrack(trace: Int32Array[], n: number, m: number, depth: number, offset: number) {
  const runs: Runs = [];
  let x = n;
  let y = m;
  // trace holds one row per depth searched, and |k| <= d on each, as in the search.
  for (let d = depth; d >= 0; d--) {
    const v = trace[d]!;
    const k = x - y;
    const down = k === -d || (k !== d && v[offset + k - 1]! < v[offset + k + 1]!);
    const previousK = down ? k + 1 : k - 1;
    const startX = d === 0 ? 0 : v[offset + previousK]!;
    const startY = startX - previousK;
    const snakeX = d === 0 ? 0 : down ? startX : startX + 1;
    if (x > snakeX) runs.push([snakeX, snakeX - k, x - snakeX]);
    x = startX;
    y = startY;
  }
  return runs.reverse();
}

// Where a place in `a` falls in `b`: inside a shared run, its twin; between runs, the edge
// of the run before it (leaning back) or after it (leaning forward), with that edge in `a`.
function place(
  runs: Runs,
  at: number,
  lean: "back" | "forward",
  a: number,
  b: number,
): [number, number] {
  if (lean === "back") {
    let found: [number, number] = [0, 0];
    for (const [ra, rb, length] of runs) {
      if (ra >= at) break;
      found = at <= ra + length ? [at, rb + at - ra] : [ra + length, rb + length];
    }
    return found;
  }
  for (const [ra, rb, length] of runs)
    if (ra + length > at) return at >= ra ? [at, rb + at - ra] : [ra, rb];
  return [a, b];
}

// The block's new text as its source with the edit put in, or null when the source and the
// writer's text of the unchanged block share too little to place it.
export function spliceEdit(
  source: string,
  writtenBefore: string,
  writtenAfter: string,
  runs: Runs,
): string | null {
  const before = writtenBefore.length;
  const after = writtenAfter.length;
  let prefix = 0;
  while (
    prefix < before &&
    prefix < after &&
    writtenBefore.charCodeAt(prefix) === writtenAfter.charCodeAt(prefix)
  )
    prefix++;
  let suffix = 0;
  while (
    suffix < before - prefix &&
    suffix < after - prefix &&
    writtenBefore.charCodeAt(before - 1 - suffix) === writtenAfter.charCodeAt(after - 1 - suffix)
  )
    suffix++;
  const [from, sourceFrom] = place(runs, prefix, "back", before, source.length);
  const [to, sourceTo] = place(runs, before - suffix, "forward", before, source.length);
  if (sourceFrom > sourceTo) return null;
  return (
    source.slice(0, sourceFrom) +
    writtenAfter.slice(from, after - (before - to)) +
    source.slice(sourceTo)
  );
}
