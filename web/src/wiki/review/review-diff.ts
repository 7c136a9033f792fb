// What changed between the text the user last accepted and the page as it is, block by
// block, and keeping or undoing one change at a time.
import type { PageType } from "../page/page-type";
import {
  parseTopicDocument,
  serializeTopicDocument,
  toTopicDocument,
} from "../page/topic-document";
import type { WikiReviewState } from "./page-records";
import {
  joinReviewBlocks,
  normalizedBlockTexts,
  splitReviewBlocks,
  type ReviewBlock,
  type ReviewBlockKind,
  type ReviewSplit,
} from "./review-blocks";

export type ReviewState = "never" | "clean" | "dirty";

export interface ReviewChange {
  id: string;
  kind: "rewritten" | "added" | "removed";
  oldText?: string;
  newText?: string;
  anchorIndex: number;
  snapshotIndex: number;
  isFrontmatter: boolean;
  isTiptap?: true;
}

const REVIEWABLE: ReadonlySet<PageType> = new Set(["question", "concept", "entity"]);
export const isReviewableType = (type: PageType | null) => type !== null && REVIEWABLE.has(type);

// 32-bit FNV-1a over UTF-16 code units.
function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash;
}

interface Side {
  split: ReviewSplit;
  normal: string[];
  // A Markdown text compared as a topic document.
  converted: boolean;
}

interface ComparablePair {
  snapshot: Side;
  current: Side;
}

function side(text: string, asTopic: boolean, isTopic: boolean): Side {
  const compared = asTopic && !isTopic ? serializeTopicDocument(toTopicDocument(text)) : text;
  const split = splitReviewBlocks(compared);
  return { split, normal: normalizedBlockTexts(split, compared), converted: asTopic && !isTopic };
}

// When either side is a topic document both are compared as topic documents.
function comparablePair(snapshot: string, text: string): ComparablePair {
  const snapshotIsTopic = parseTopicDocument(snapshot) !== null;
  const textIsTopic = parseTopicDocument(text) !== null;
  const asTopic = snapshotIsTopic || textIsTopic;
  return {
    snapshot: side(snapshot, asTopic, snapshotIsTopic),
    current: side(text, asTopic, textIsTopic),
  };
}

const sameTexts = (a: string[], b: string[]) =>
  a.length === b.length && a.every((t, i) => t === b[i]);

// Above this many cells the common end is trimmed too, and when what is left still needs
// more, it becomes one change region: a huge page never builds a huge table.
const MAX_DIFF_CELLS = 4_000_000;

interface Edit {
  removed: boolean;
  oldIdx: number;
  newIdx: number;
}

function editScript(a: string[], b: string[]): Edit[] {
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  // Trimming the common end may pair blocks differently on ties, so it is done only when
  // the table would be too large without it.
  let end = 0;
  if ((a.length - start + 1) * (b.length - start + 1) > MAX_DIFF_CELLS)
    while (
      end < a.length - start &&
      end < b.length - start &&
      a[a.length - 1 - end] === b[b.length - 1 - end]
    )
      end++;
  const n = a.length - start - end;
  const m = b.length - start - end;
  const edits: Edit[] = [];
  let i = 0;
  let j = 0;
  if ((n + 1) * (m + 1) <= MAX_DIFF_CELLS) {
    const width = m + 1;
    const L = new Uint32Array((n + 1) * width);
    // Every cell read lies inside the (n + 1) by (m + 1) table.
    for (let x = n - 1; x >= 0; x--)
      for (let y = m - 1; y >= 0; y--)
        L[x * width + y] =
          a[start + x] === b[start + y]
            ? L[(x + 1) * width + y + 1]! + 1
            : Math.max(L[(x + 1) * width + y]!, L[x * width + y + 1]!);
    while (i < n && j < m) {
      if (a[start + i] === b[start + j]) {
        i++;
        j++;
      } else if (L[(i + 1) * width + j]! >= L[i * width + j + 1]!) {
        edits.push({ removed: true, oldIdx: start + i, newIdx: start + j });
        i++;
      } else {
        edits.push({ removed: false, oldIdx: start + i, newIdx: start + j });
        j++;
      }
    }
  }
  for (; i < n; i++) edits.push({ removed: true, oldIdx: start + i, newIdx: start + j });
  for (; j < m; j++) edits.push({ removed: false, oldIdx: start + i, newIdx: start + j });
  return edits;
}

function hunks(edits: Edit[]): Edit[][] {
  const out: Edit[][] = [];
  let previous: Edit | null = null;
  for (const edit of edits) {
    const continues =
      previous !== null &&
      edit.oldIdx === previous.oldIdx + (previous.removed ? 1 : 0) &&
      edit.newIdx === previous.newIdx + (previous.removed ? 0 : 1);
    if (continues) out.at(-1)!.push(edit);
    else out.push([edit]);
    previous = edit;
  }
  return out;
}

function changesOf(pair: ComparablePair): ReviewChange[] {
  const { snapshot: s, current: c } = pair;
  const kindOf = (split: ReviewSplit, index: number): ReviewBlockKind | undefined =>
    split.blocks[index]?.kind;
  const changes: ReviewChange[] = [];
  const push = (
    kind: ReviewChange["kind"],
    oldIdx: number | null,
    newIdx: number | null,
    anchorIndex: number,
    snapshotIndex: number,
  ) => {
    const oldText = oldIdx === null ? undefined : s.normal[oldIdx];
    const newText = newIdx === null ? undefined : c.normal[newIdx];
    const kinds = [
      oldIdx === null ? undefined : kindOf(s.split, oldIdx),
      newIdx === null ? undefined : kindOf(c.split, newIdx),
    ];
    const hash = fnv1a(`${oldText ?? ""}\u0000${newText ?? ""}`).toString(36);
    const change: ReviewChange = {
      id: `${kind}-${hash}-${changes.length}`,
      kind,
      anchorIndex,
      snapshotIndex,
      isFrontmatter: kinds.includes("frontmatter"),
    };
    if (oldText !== undefined) change.oldText = oldText;
    if (newText !== undefined) change.newText = newText;
    if (kinds.includes("tiptap")) change.isTiptap = true;
    changes.push(change);
  };
  for (const hunk of hunks(editScript(s.normal, c.normal))) {
    const removed = hunk.filter((e) => e.removed);
    const added = hunk.filter((e) => !e.removed);
    const paired = Math.min(removed.length, added.length);
    for (let d = 0; d < paired; d++) {
      const r = removed[d]!;
      const a = added[d]!;
      push("rewritten", r.oldIdx, a.newIdx, a.newIdx, r.oldIdx);
    }
    // A hunk holds at least one edit.
    const at = hunk[0]!.newIdx + added.length;
    for (const r of removed.slice(paired)) push("removed", r.oldIdx, null, at, r.oldIdx);
    for (const a of added.slice(paired)) push("added", null, a.newIdx, a.newIdx, a.oldIdx);
  }
  return changes;
}

export function diffReviewBlocks(snapshotSplit: ReviewSplit, currentSplit: ReviewSplit) {
  const sideOf = (split: ReviewSplit): Side => ({
    split,
    normal: normalizedBlockTexts(split, joinReviewBlocks(split)),
    converted: false,
  });
  return changesOf({ snapshot: sideOf(snapshotSplit), current: sideOf(currentSplit) });
}

type ReviewRecord = Pick<WikiReviewState, "reviewSnapshot"> | null | undefined;

// Whether anything changed needs no table: the block lists are equal or they are not.
export function computeReviewState(record: ReviewRecord, text: string): ReviewState {
  const snapshot = record?.reviewSnapshot ?? null;
  if (snapshot === null) return "never";
  if (snapshot === text) return "clean";
  const { snapshot: s, current: c } = comparablePair(snapshot, text);
  return sameTexts(s.normal, c.normal) ? "clean" : "dirty";
}

export function reviewChangesOf(record: ReviewRecord, text: string): ReviewChange[] {
  const snapshot = record?.reviewSnapshot ?? null;
  if (snapshot === null) return [];
  return changesOf(comparablePair(snapshot, text));
}

// Block insertion and removal keep the Markdown spacing between blocks.
function insertBlock(blocks: ReviewBlock[], at: number, block: ReviewBlock): ReviewBlock[] {
  if (at < 0 || at > blocks.length) return blocks;
  const out = [...blocks];
  const first = out[0];
  if (at === 0 && first) {
    out.unshift({ ...block, before: first.before });
    out[1] = { ...first, before: "\n\n" };
  } else out.splice(at, 0, { ...block, before: out[at]?.before ?? "\n\n" });
  return out;
}

function removeBlock(blocks: ReviewBlock[], at: number): ReviewBlock[] {
  if (at < 0 || at >= blocks.length) return blocks;
  const out = [...blocks];
  const gone = out.splice(at, 1)[0]!;
  const first = out[0];
  if (at === 0 && first) out[0] = { ...first, before: gone.before };
  return out;
}

function replaceBlock(blocks: ReviewBlock[], at: number, block: ReviewBlock): ReviewBlock[] {
  if (at < 0 || at >= blocks.length) return blocks;
  const out = [...blocks];
  out[at] = { ...block, before: out[at]!.before };
  return out;
}

const withBlocks = (split: ReviewSplit, blocks: ReviewBlock[]): ReviewSplit => ({
  ...split,
  blocks,
});

// The snapshot with one change taken in; the page file is not touched.
export function keepReviewChange(snapshot: string, text: string, changeId: string): string {
  const pair = comparablePair(snapshot, text);
  const change = changesOf(pair).find((c) => c.id === changeId);
  if (!change) return snapshot;
  const S = pair.snapshot.split;
  const C = pair.current.split;
  let blocks = S.blocks;
  // The change comes from this pair, so its indices are in range.
  if (change.kind === "rewritten")
    blocks = replaceBlock(blocks, change.snapshotIndex, C.blocks[change.anchorIndex]!);
  else if (change.kind === "added")
    blocks = insertBlock(blocks, change.snapshotIndex, C.blocks[change.anchorIndex]!);
  else blocks = removeBlock(blocks, change.snapshotIndex);
  const result = withBlocks(S, blocks);
  const joined = joinReviewBlocks(result);
  if (sameTexts(normalizedBlockTexts(result, joined), pair.current.normal))
    return pair.current.converted ? joinReviewBlocks(C) : text;
  return joined;
}

// The page text with one change undone.
export function undoReviewChange(text: string, snapshot: string, changeId: string): string {
  const pair = comparablePair(snapshot, text);
  const change = changesOf(pair).find((c) => c.id === changeId);
  if (!change) return text;
  const S = pair.snapshot.split;
  const C = pair.current.split;
  let blocks = C.blocks;
  // The change comes from this pair, so its indices are in range.
  if (change.kind === "rewritten")
    blocks = replaceBlock(blocks, change.anchorIndex, S.blocks[change.snapshotIndex]!);
  else if (change.kind === "added") blocks = removeBlock(blocks, change.anchorIndex);
  else blocks = insertBlock(blocks, change.anchorIndex, S.blocks[change.snapshotIndex]!);
  const same =
    blocks.length === S.blocks.length && blocks.every((b, i) => b.text === S.blocks[i]?.text);
  if (same) return pair.snapshot.converted ? joinReviewBlocks(S) : snapshot;
  return joinReviewBlocks(withBlocks(C, blocks));
}

export function settleSnapshot(snapshot: string, text: string): string {
  return computeReviewState({ reviewSnapshot: snapshot }, text) === "clean" ? text : snapshot;
}
