// Three-way merge of a page by review blocks: the user's text and the text an outside writer
// left on disk, each against the last text both shared. Blocks only one side changed are
// taken from it; where both changed the same blocks differently, two results say which side
// wins there, so neither version is lost.
import { serializeTopicDocument, toTopicDocument } from "../page/topic-document";
import {
  joinReviewBlocks,
  normalizedBlockTexts,
  splitReviewBlocks,
  type ReviewBlock,
  type ReviewSplit,
} from "./review-blocks";

export interface BlockMerge {
  // The outside version wins where both changed the same blocks.
  theirsFirst: string;
  // The user's version wins there.
  mineFirst: string;
  // Whether both changed the same blocks differently.
  overlaps: boolean;
}

interface Side {
  split: ReviewSplit;
  normal: string[];
}

// A change of one side: base blocks [from, to) became blocks.
interface Hunk {
  from: number;
  to: number;
  blocks: ReviewBlock[];
  normal: string[];
  mine: boolean;
}

interface Diff {
  hunks: Hunk[];
  // The side's block for each base block it kept.
  kept: (ReviewBlock | null)[];
}

function sideOf(text: string, asTopic: boolean): Side {
  const compared =
    asTopic && !text.trimStart().startsWith("{")
      ? serializeTopicDocument(toTopicDocument(text))
      : text;
  const split = splitReviewBlocks(compared);
  return { split, normal: normalizedBlockTexts(split, compared) };
}

function diffOf(base: Side, side: Side, mine: boolean): Diff {
  const a = base.normal;
  const b = side.normal;
  const n = a.length;
  const m = b.length;
  const width = m + 1;
  const L = new Uint32Array((n + 1) * width);
  // Every cell read lies inside the (n + 1) by (m + 1) table.
  for (let i = n - 1; i >= 0; i--)
    for (let j = m - 1; j >= 0; j--)
      L[i * width + j] =
        a[i] === b[j]
          ? L[(i + 1) * width + j + 1]! + 1
          : Math.max(L[(i + 1) * width + j]!, L[i * width + j + 1]!);
  const hunks: Hunk[] = [];
  const kept: (ReviewBlock | null)[] = new Array<ReviewBlock | null>(n).fill(null);
  let open: Hunk | null = null;
  let i = 0;
  let j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] === b[j]) {
      kept[i] = side.split.blocks[j]!;
      open = null;
      i++;
      j++;
      continue;
    }
    if (!open) {
      open = { from: i, to: i, blocks: [], normal: [], mine };
      hunks.push(open);
    }
    if (j >= m || (i < n && L[(i + 1) * width + j]! >= L[i * width + j + 1]!)) open.to = ++i;
    else {
      // j < m, and a side has one normal text per block.
      open.blocks.push(side.split.blocks[j]!);
      open.normal.push(b[j]!);
      j++;
    }
  }
  // Removed and added blocks pair up one to one, as a review shows them: a rewritten block
  // then touches only the other side's changes of that block.
  const paired = hunks.flatMap((h): Hunk[] => {
    const k = Math.min(h.to - h.from, h.blocks.length);
    const out: Hunk[] = [];
    for (let d = 0; d < k; d++)
      out.push({
        from: h.from + d,
        to: h.from + d + 1,
        blocks: [h.blocks[d]!],
        normal: [h.normal[d]!],
        mine,
      });
    if (h.to - h.from > k) out.push({ from: h.from + k, to: h.to, blocks: [], normal: [], mine });
    if (h.blocks.length > k)
      out.push({
        from: h.to,
        to: h.to,
        blocks: h.blocks.slice(k),
        normal: h.normal.slice(k),
        mine,
      });
    return out;
  });
  return { hunks: paired, kept };
}

// Whether two changes touch the same blocks: overlapping ranges, an insertion strictly inside
// a replaced range, or two insertions at one place.
function touch(a: { from: number; to: number }, b: { from: number; to: number }): boolean {
  const aEmpty = a.from === a.to;
  const bEmpty = b.from === b.to;
  if (aEmpty && bEmpty) return a.from === b.from;
  if (aEmpty) return b.from < a.from && a.from < b.to;
  if (bEmpty) return a.from < b.from && b.from < a.to;
  return a.from < b.to && b.from < a.to;
}

const sameChange = (x: Hunk, y: Hunk) =>
  x.from === y.from &&
  x.to === y.to &&
  x.normal.length === y.normal.length &&
  x.normal.every((t, k) => t === y.normal[k]);

// Base blocks [from, to) as one side has them, with its changes there applied.
function sideRange(hunks: Hunk[], diff: Diff, from: number, to: number): ReviewBlock[] {
  const out: ReviewBlock[] = [];
  let p = from;
  for (const h of hunks) {
    for (; p < h.from; p++) out.push(diff.kept[p]!);
    out.push(...h.blocks);
    p = h.to;
  }
  for (; p < to; p++) out.push(diff.kept[p]!);
  return out;
}

function joined(blocks: ReviewBlock[], like: ReviewSplit, trailing: string): string {
  const spaced = blocks.map((block, k) => {
    if (k === 0) return { ...block, before: like.blocks[0]?.before ?? block.before };
    return block.before === "" && !like.native ? { ...block, before: "\n\n" } : block;
  });
  return joinReviewBlocks({ ...like, blocks: spaced, trailing });
}

export function mergeBlocks(base: string, mine: string, theirs: string): BlockMerge {
  const asTopic = [base, mine, theirs].some((t) => t.trimStart().startsWith("{"));
  const b = sideOf(base, asTopic);
  const m = sideOf(mine, asTopic);
  const t = sideOf(theirs, asTopic);
  const dm = diffOf(b, m, true);
  const dt = diffOf(b, t, false);
  const all = [...dm.hunks, ...dt.hunks].sort((x, y) => x.from - y.from || x.to - y.to);

  const outTheirs: ReviewBlock[] = [];
  const outMine: ReviewBlock[] = [];
  let overlaps = false;
  let p = 0;
  // A block both kept: the side whose text differs from the base (block ids) is taken.
  const keepBase = (to: number) => {
    for (; p < to; p++) {
      const text = b.split.blocks[p]!.text;
      const ofTheirs = dt.kept[p]!;
      const ofMine = dm.kept[p]!;
      outTheirs.push(ofTheirs.text === text ? ofMine : ofTheirs);
      outMine.push(ofMine.text === text ? ofTheirs : ofMine);
    }
  };
  for (let g = 0; g < all.length;) {
    const first = all[g]!;
    const group = [first];
    const range = { from: first.from, to: first.to };
    for (g++; g < all.length; g++) {
      const next = all[g]!;
      if (!group.some((h) => touch(h, next))) break;
      group.push(next);
      range.to = Math.max(range.to, next.to);
    }
    keepBase(range.from);
    const ours = group.filter((h) => h.mine);
    const others = group.filter((h) => !h.mine);
    if (ours.length === 0 || others.length === 0) {
      // One side's change alone (a side's own changes never touch each other).
      outTheirs.push(...first.blocks);
      outMine.push(...first.blocks);
    } else if (ours.length === 1 && others.length === 1 && sameChange(ours[0]!, others[0]!)) {
      outTheirs.push(...others[0]!.blocks);
      outMine.push(...ours[0]!.blocks);
    } else if (group.every((h) => h.from === h.to)) {
      // Both added blocks at one place: the outside ones first, then the user's.
      const added = [...others.flatMap((h) => h.blocks), ...ours.flatMap((h) => h.blocks)];
      outTheirs.push(...added);
      outMine.push(...added);
    } else {
      overlaps = true;
      outTheirs.push(...sideRange(others, dt, range.from, range.to));
      outMine.push(...sideRange(ours, dm, range.from, range.to));
    }
    p = range.to;
  }
  keepBase(b.normal.length);

  const trailing = (side: Side, other: Side) =>
    side.split.trailing === b.split.trailing ? other.split.trailing : side.split.trailing;
  return {
    theirsFirst: joined(outTheirs, t.split, trailing(t, m)),
    mineFirst: joined(outMine, m.split, trailing(m, t)),
    overlaps,
  };
}
