// The ranking steps of the search that need no data: the lexical query for the full-text
// side, reciprocal-rank fusion of the vector and full-text lists, and the order used when
// the rerank service gives nothing.
import type { ChunkScore } from "./search-deps";

const ENGLISH_STOP_WORDS = new Set([
  "a",
  "an",
  "the",
  "is",
  "are",
  "was",
  "were",
  "be",
  "been",
  "being",
  "what",
  "which",
  "who",
  "how",
  "why",
  "when",
  "where",
  "does",
  "do",
  "did",
  "of",
  "in",
  "on",
  "to",
  "for",
  "and",
  "or",
  "as",
  "at",
  "by",
  "with",
]);

export interface LexicalQuery {
  lexicalQuery?: string;
  rulesApplied: string[];
}

// Only English queries are rewritten; any other language (or none known) goes to the
// full-text search as typed.
export function buildLexicalQuery(
  query: string,
  language: string | null | undefined,
): LexicalQuery {
  const trimmed = query.trim();
  if (trimmed === "") return { rulesApplied: [] };
  if (language !== "en") return { lexicalQuery: trimmed, rulesApplied: [] };
  const words = trimmed
    .normalize("NFKC")
    .replace(/[^\p{L}\p{N}\s'-]+/gu, " ")
    .replace(/\s+/gu, " ")
    .trim()
    .split(" ")
    .filter((word) => word !== "" && !ENGLISH_STOP_WORDS.has(word.toLowerCase()));
  const rulesApplied = ["nfkc", "stopwords_en"];
  return words.length === 0 ? { rulesApplied } : { lexicalQuery: words.join(" "), rulesApplied };
}

export interface FusedEntry {
  chunkId: string;
  rrfScore: number;
  // Per list, the 0-based place in it (absent when not in that list).
  ranks: (number | undefined)[];
}

export function reciprocalRankFusion(lists: ChunkScore[][], k = 60): FusedEntry[] {
  const entries = new Map<string, FusedEntry>();
  lists.forEach((list, which) => {
    list.forEach((hit, rank) => {
      let entry = entries.get(hit.chunkId);
      if (!entry) {
        entry = { chunkId: hit.chunkId, rrfScore: 0, ranks: lists.map(() => undefined) };
        entries.set(hit.chunkId, entry);
      }
      if (entry.ranks[which] !== undefined) return;
      entry.ranks[which] = rank;
      entry.rrfScore += 1 / (k + rank + 1);
    });
  });
  // sort is stable: equal scores keep the order of first appearance.
  return [...entries.values()].sort((a, b) => b.rrfScore - a.rrfScore);
}

export interface RankedCandidate {
  score: number;
  vectorRank?: number;
  bm25Rank?: number;
  bm25Score?: number;
}

// The best vector hits with the best full-text hit among the first n, then the rest of
// both lists, then whatever neither list holds.
export function orderWithoutRerank<T extends RankedCandidate>(
  candidates: T[],
  n: number,
  mode: "single" | "cross",
): T[] {
  if (candidates.length <= 1 || n <= 0) return candidates;
  const byVector = candidates
    .filter((c) => c.vectorRank !== undefined)
    .sort(
      mode === "single"
        ? (a, b) => a.vectorRank! - b.vectorRank!
        : (a, b) => b.score - a.score || a.vectorRank! - b.vectorRank!,
    );
  const bm25 = (c: T) => c.bm25Score ?? Number.NEGATIVE_INFINITY;
  const byText = candidates
    .filter((c) => c.bm25Rank !== undefined)
    .sort(
      mode === "single"
        ? (a, b) => a.bm25Rank! - b.bm25Rank!
        : (a, b) => compareDescending(bm25(a), bm25(b)) || a.bm25Rank! - b.bm25Rank!,
    );
  const out: T[] = [];
  const taken = new Set<T>();
  const take = (list: T[]) => {
    for (const c of list)
      if (!taken.has(c)) {
        taken.add(c);
        out.push(c);
      }
  };
  const head = n === 1 ? n : n - 1;
  take(byVector.slice(0, head));
  if (n > 1) take(byText.slice(0, 1));
  take(byVector.slice(head));
  take(byText.slice(1));
  take(candidates);
  return out;
}

// Higher first; two minus infinities are equal (their difference would be NaN).
function compareDescending(a: number, b: number): number {
  return a === b ? 0 : a > b ? -1 : 1;
}
