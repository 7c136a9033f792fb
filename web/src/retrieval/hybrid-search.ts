// The hybrid search of the reading index: vector and full-text hits fused by reciprocal
// rank, then reordered by the rerank service; books with little indexed text are read
// whole. Every failure of an outside service or a search degrades the answer instead of
// failing the call.
import { errorText } from "@/shell/shared-services";
import {
  buildLexicalQuery,
  orderWithoutRerank,
  reciprocalRankFusion,
  type LexicalQuery,
} from "./ranking";
import {
  DIRECT_READ_CHARS,
  defaultSearchDeps,
  type ChunkScore,
  type ParagraphChunk,
} from "./search-deps";

const SINGLE_POOL = 30;
const TEXT_TOP_K = 20;
const MIN_VECTOR_TOP_K = 20;
const TRACE_POOL = 20;
const CROSS_POOL = 50;
const CROSS_PER_BOOK = 8;
const CROSS_DIRECT_READ_BOOKS = 3;

type MatchedBy = "direct_read" | "vector" | "bm25";

// Where a hit stood in each list, shared by candidates and the hits made of them.
interface HitRanks {
  score: number;
  rerankScore?: number;
  directRead?: true;
  vectorRank?: number;
  bm25Rank?: number;
  bm25Score?: number;
  rrfScore?: number;
  fusedRank?: number;
  lexicalQuery?: string;
  lexicalFallback?: "vector_only";
}

export interface SearchCandidate extends HitRanks {
  chunk: ParagraphChunk;
  matchedBy: MatchedBy[];
  lexicalRulesApplied: string[];
}

export type HitChunk = Omit<ParagraphChunk, "chapterTitle" | "chapterHref" | "bookLang">;

export interface SearchHit extends HitRanks {
  chunk: HitChunk;
  bookLang?: string;
  chapterTitle?: string;
  chapterHref?: string;
  matchedBy?: MatchedBy[];
  lexicalRulesApplied?: string[];
}

export interface TracePoolEntry {
  chunkId: string;
  bookId: string;
  vectorRank?: number;
  bm25Rank?: number;
  bm25Score?: number;
  vectorScore?: number;
  rrfScore?: number;
  fusedRank?: number;
  rerankRank?: number;
  matchedBy: MatchedBy[];
}

export interface PipelineTrace {
  naturalQuery: string;
  lexicalQueries: {
    bookId: string;
    lexicalQuery?: string;
    rulesApplied: string[];
    lexicalFallback?: "vector_only";
  }[];
  directReadOnly: boolean;
  rerankRequested: boolean;
  rerankApplied: boolean;
  degraded: boolean;
  degradedReason?: string;
  pool: TracePoolEntry[];
  poolTotal: number;
}

export interface SearchOptions {
  rerank?: boolean;
  chapterChunkIds?: string[];
  onPipelineTrace?: (trace: PipelineTrace) => void;
}

// The chunk without the joined columns, which a hit carries beside it.
export function hitChunk(chunk: ParagraphChunk): HitChunk {
  const { chapterTitle: _t, chapterHref: _h, bookLang: _l, ...rest } = chunk;
  return rest;
}

// The joined columns of a chunk, where the join found them.
export function chunkPlace(
  chunk: ParagraphChunk,
): Pick<SearchHit, "bookLang" | "chapterTitle" | "chapterHref"> {
  const place: Pick<SearchHit, "bookLang" | "chapterTitle" | "chapterHref"> = {};
  if (chunk.bookLang !== undefined) place.bookLang = chunk.bookLang;
  if (chunk.chapterTitle !== undefined) place.chapterTitle = chunk.chapterTitle;
  if (chunk.chapterHref !== undefined) place.chapterHref = chunk.chapterHref;
  return place;
}

function toHit(c: SearchCandidate): SearchHit {
  const hit: SearchHit = { chunk: hitChunk(c.chunk), score: c.score };
  if (c.rerankScore !== undefined) hit.rerankScore = c.rerankScore;
  Object.assign(hit, chunkPlace(c.chunk));
  const copied = [
    "directRead",
    "vectorRank",
    "bm25Rank",
    "bm25Score",
    "rrfScore",
    "fusedRank",
  ] as const;
  for (const key of copied) if (c[key] !== undefined) Object.assign(hit, { [key]: c[key] });
  hit.matchedBy = c.matchedBy;
  if (c.lexicalQuery !== undefined) hit.lexicalQuery = c.lexicalQuery;
  hit.lexicalRulesApplied = c.lexicalRulesApplied;
  if (c.lexicalFallback !== undefined) hit.lexicalFallback = c.lexicalFallback;
  return hit;
}

const directCandidate = (chunk: ParagraphChunk): SearchCandidate => ({
  chunk,
  score: 1,
  directRead: true,
  matchedBy: ["direct_read"],
  lexicalRulesApplied: [],
});

const readsWhole = (chars: number | null) =>
  chars !== null && chars > 0 && chars < DIRECT_READ_CHARS;

function poolEntry(c: SearchCandidate, rerankRank?: number): TracePoolEntry {
  const entry: TracePoolEntry = {
    chunkId: c.chunk.id,
    bookId: c.chunk.bookId,
    matchedBy: c.matchedBy,
  };
  if (c.vectorRank !== undefined) entry.vectorRank = c.vectorRank;
  if (c.bm25Rank !== undefined) entry.bm25Rank = c.bm25Rank;
  if (c.bm25Score !== undefined) entry.bm25Score = c.bm25Score;
  if (c.matchedBy.includes("vector")) entry.vectorScore = c.score;
  if (c.rrfScore !== undefined) entry.rrfScore = c.rrfScore;
  if (c.fusedRank !== undefined) entry.fusedRank = c.fusedRank;
  if (rerankRank !== undefined) entry.rerankRank = rerankRank;
  return entry;
}

class Trace {
  private readonly value: PipelineTrace;
  constructor(
    private readonly sink: SearchOptions["onPipelineTrace"],
    naturalQuery: string,
    rerankRequested: boolean,
  ) {
    this.value = {
      naturalQuery,
      lexicalQueries: [],
      directReadOnly: false,
      rerankRequested,
      rerankApplied: false,
      degraded: false,
      pool: [],
      poolTotal: 0,
    };
  }
  lexical(bookId: string, lexical: LexicalQuery) {
    this.value.lexicalQueries.push({
      bookId,
      lexicalQuery: lexical.lexicalQuery,
      rulesApplied: lexical.rulesApplied,
      ...(lexical.lexicalQuery === undefined ? { lexicalFallback: "vector_only" as const } : {}),
    });
  }
  degrade(reason: string) {
    this.value.degraded = true;
    this.value.degradedReason = reason;
  }
  directReadOnly() {
    this.value.directReadOnly = true;
    this.value.rerankRequested = false;
  }
  applied() {
    this.value.rerankApplied = true;
  }
  // The pool in fused order; reranked holds the order the scores gave, when applied.
  send(pool: SearchCandidate[], poolTotal: number, reranked?: SearchCandidate[]) {
    if (!this.sink) return;
    this.value.pool = pool.slice(0, TRACE_POOL).map((c) => {
      const place = reranked ? reranked.indexOf(c) : -1;
      return poolEntry(c, place >= 0 ? place : undefined);
    });
    this.value.poolTotal = poolTotal;
    this.sink(this.value);
  }
}

// Turns the fused entries of one book into candidates, dropping those whose chunk is gone.
function candidatesOf(
  entries: {
    chunkId: string;
    fusedRank: number;
    rrfScore: number;
    ranks: (number | undefined)[];
  }[],
  chunks: Map<string, ParagraphChunk>,
  vector: ChunkScore[],
  text: ChunkScore[],
  lexical: LexicalQuery,
): SearchCandidate[] {
  const out: SearchCandidate[] = [];
  for (const entry of entries) {
    const chunk = chunks.get(entry.chunkId);
    if (!chunk) continue;
    // The ranks are positions in vector and text.
    const [vectorRank, bm25Rank] = entry.ranks;
    const matchedBy: MatchedBy[] = [];
    if (vectorRank !== undefined) matchedBy.push("vector");
    if (bm25Rank !== undefined) matchedBy.push("bm25");
    const candidate: SearchCandidate = {
      chunk,
      score: vectorRank !== undefined ? vector[vectorRank]!.score : 0,
      rrfScore: entry.rrfScore,
      fusedRank: entry.fusedRank,
      matchedBy,
      lexicalRulesApplied: lexical.rulesApplied,
    };
    if (vectorRank !== undefined) candidate.vectorRank = vectorRank;
    if (bm25Rank !== undefined) {
      candidate.bm25Rank = bm25Rank;
      candidate.bm25Score = text[bm25Rank]!.score;
    }
    if (lexical.lexicalQuery !== undefined) candidate.lexicalQuery = lexical.lexicalQuery;
    else candidate.lexicalFallback = "vector_only";
    out.push(candidate);
  }
  return out;
}

const rerankDocument = (c: SearchCandidate) =>
  c.chunk.contextText ? `${c.chunk.contextText}\n${c.chunk.text}` : c.chunk.text;

// Reorders by the rerank scores when the service gave usable ones, else by the order
// without rerank.
async function rerankCandidates(
  query: string,
  candidates: SearchCandidate[],
  n: number,
  mode: "single" | "cross",
  trace: Trace,
): Promise<{ ordered: SearchCandidate[]; reranked: boolean }> {
  try {
    const scores = await defaultSearchDeps.rerank(query, candidates.map(rerankDocument));
    if (scores.length === candidates.length && scores.some((s) => s > 0)) {
      candidates.forEach((c, i) => {
        if (scores[i] !== undefined) c.rerankScore = scores[i];
      });
      trace.applied();
      const ordered = [...candidates].sort((a, b) => (b.rerankScore ?? 0) - (a.rerankScore ?? 0));
      return { ordered, reranked: true };
    }
    trace.degrade("rerank_degraded");
  } catch (error) {
    console.warn(
      mode === "single"
        ? "[retrieval] 精排失败，降级回向量名次优先:"
        : "[retrieval] 跨书精排失败，降级回向量名次优先:",
      error,
    );
    trace.degrade("rerank_exception");
  }
  return { ordered: orderWithoutRerank(candidates, n, mode), reranked: false };
}

export async function searchSimilarChunks(
  bookId: string,
  query: string,
  n: number,
  options: SearchOptions = {},
): Promise<SearchHit[]> {
  const deps = defaultSearchDeps;
  const natural = query.trim();
  if (natural === "") return [];
  const rerank = options.rerank === true;
  const trace = new Trace(options.onPipelineTrace, natural, rerank);

  if (readsWhole(await deps.getBookIndexedChars(bookId))) {
    const direct = (await deps.loadAllChunksOfBook(bookId, options.chapterChunkIds)).map(
      directCandidate,
    );
    trace.directReadOnly();
    trace.send(direct, direct.length);
    return direct.map(toHit);
  }

  try {
    const [embedding, language] = await Promise.all([
      deps.embedQuery(natural),
      deps.getBookLanguage(bookId),
    ]);
    const lexical = buildLexicalQuery(natural, language);
    trace.lexical(bookId, lexical);
    const { chapterChunkIds } = options;
    const [vector, text] = await Promise.all([
      deps.vectorSearch(
        bookId,
        embedding,
        rerank ? SINGLE_POOL : Math.max(MIN_VECTOR_TOP_K, n),
        chapterChunkIds,
      ),
      lexical.lexicalQuery === undefined
        ? []
        : deps
            .ftsSearch(bookId, lexical.lexicalQuery, TEXT_TOP_K, chapterChunkIds)
            .catch((error: unknown) => {
              console.warn("[retrieval] BM25 检索失败，降级为纯向量结果:", error);
              trace.degrade("bm25_failed");
              return [];
            }),
    ]);
    const fused = reciprocalRankFusion([vector, text]);
    if (fused.length === 0) {
      trace.send([], 0);
      return [];
    }
    const pool = fused
      .slice(0, rerank ? SINGLE_POOL : 2 * n)
      .map((e, fusedRank) => ({ ...e, fusedRank }));
    const chunks = await deps.loadChunksByIds(pool.map((e) => e.chunkId));
    const candidates = candidatesOf(pool, chunks, vector, text, lexical);
    if (rerank && candidates.length > 0) {
      const { ordered, reranked } = await rerankCandidates(natural, candidates, n, "single", trace);
      trace.send(candidates, fused.length, reranked ? ordered : undefined);
      return ordered.slice(0, n).map(toHit);
    }
    trace.send(candidates, fused.length);
    return candidates.slice(0, n).map(toHit);
  } catch (error) {
    console.warn("[retrieval] 检索失败，降级为无检索（embedding 是否配置？）:", error);
    trace.degrade(`pipeline_exception: ${errorText(error)}`);
    trace.send([], 0);
    return [];
  }
}

interface BookEntry {
  chunkId: string;
  fusedRank: number;
  rrfScore: number;
  ranks: (number | undefined)[];
  score: number;
  vector: ChunkScore[];
  text: ChunkScore[];
  lexical: LexicalQuery;
}

export async function searchAcrossBooks(
  bookIds: string[],
  query: string,
  n: number,
  options: Omit<SearchOptions, "chapterChunkIds"> = {},
): Promise<SearchHit[]> {
  const deps = defaultSearchDeps;
  const natural = query.trim();
  if (natural === "" || bookIds.length === 0) return [];
  const rerank = options.rerank === true;
  const trace = new Trace(options.onPipelineTrace, natural, rerank);

  let searched = bookIds;
  let direct: SearchCandidate[] = [];
  if (bookIds.length <= CROSS_DIRECT_READ_BOOKS) {
    const books = await Promise.all(
      bookIds.map(async (id) => ({ id, whole: readsWhole(await deps.getBookIndexedChars(id)) })),
    );
    const whole = books.filter((b) => b.whole).map((b) => b.id);
    direct = (await Promise.all(whole.map((id) => deps.loadAllChunksOfBook(id))))
      .flat()
      .map(directCandidate);
    searched = books.filter((b) => !b.whole).map((b) => b.id);
  }
  if (searched.length === 0) {
    trace.directReadOnly();
    trace.send(direct, direct.length);
    return direct.map(toHit);
  }

  try {
    const perBook = rerank ? CROSS_PER_BOOK : n;
    const distinct = [...new Set(searched)];
    const [embedding, languageList] = await Promise.all([
      deps.embedQuery(natural),
      Promise.all(distinct.map((id) => deps.getBookLanguage(id))),
    ]);
    const languages = new Map(distinct.map((id, i) => [id, languageList[i]]));

    const collectBookCandidates = async (
      bookId: string,
    ): Promise<(BookEntry & { bookId: string })[]> => {
      const lexical = buildLexicalQuery(natural, languages.get(bookId));
      trace.lexical(bookId, lexical);
      try {
        const [vector, text] = await Promise.all([
          deps.vectorSearch(bookId, embedding, perBook),
          lexical.lexicalQuery === undefined
            ? []
            : deps.ftsSearch(bookId, lexical.lexicalQuery, TEXT_TOP_K).catch((error: unknown) => {
                console.warn(`[retrieval] 跨书 BM25 检索失败（book=${bookId}）：`, error);
                trace.degrade("bm25_failed");
                return [];
              }),
        ]);
        return reciprocalRankFusion([vector, text])
          .slice(0, perBook)
          .map((e, fusedRank) => ({
            ...e,
            bookId,
            fusedRank,
            // A rank is a position in vector.
            score: e.ranks[0] !== undefined ? vector[e.ranks[0]]!.score : 0,
            vector,
            text,
            lexical,
          }));
      } catch (error) {
        console.warn(`[retrieval] 跨书检索单本失败（book=${bookId}）：`, error);
        return [];
      }
    };

    const all = (await Promise.all(searched.map(collectBookCandidates))).flat();
    if (all.length === 0) {
      trace.send(direct, direct.length);
      return direct.map(toHit);
    }
    // Rank by rank across the books: every book's best entry before any second one.
    all.sort((a, b) => a.fusedRank - b.fusedRank || b.score - a.score);
    const pool = all.slice(0, rerank ? CROSS_POOL : n * searched.length);
    const chunks = await deps.loadChunksByIds(pool.map((e) => e.chunkId));
    const candidates = pool.flatMap((e) => candidatesOf([e], chunks, e.vector, e.text, e.lexical));
    let ordered = candidates;
    let reranked = false;
    if (rerank && candidates.length > 0)
      ({ ordered, reranked } = await rerankCandidates(natural, candidates, n, "cross", trace));
    trace.send(
      [...candidates, ...direct],
      all.length + direct.length,
      reranked ? ordered : undefined,
    );
    return [...ordered, ...direct].map(toHit);
  } catch (error) {
    console.warn("[retrieval] 跨书检索失败，降级为无检索：", error);
    trace.degrade(`pipeline_exception: ${errorText(error)}`);
    trace.send(direct, direct.length);
    return direct.map(toHit);
  }
}
