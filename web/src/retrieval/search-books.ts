// searchBooks, a separately loaded module: turns one research action of an answering agent
// into evidence passages from the user's indexed books, by hybrid search with structural
// neighbours ("relevance") or by structural reading ("coverage"). Shared services come
// only from the main module's export list.
import { getDatabase, hrefBasename } from "@/shell/shared-services";
import { searchCoverage, type CoverageRequest, type CoverageResult } from "./coverage";
import { excerptForRank, excerptWithBudget } from "./excerpts";
import { searchAcrossBooks, searchSimilarChunks, type SearchHit } from "./hybrid-search";
import { fetchNeighborChunks } from "./neighbors";
import { bookRef, chapterRef, parseRef, resultRef } from "./refs";
import { passageTitle, type BookSearchResult } from "./results";
import { takeCodePoints } from "./text";

export { excerptForRank, excerptWithBudget };
export { searchAcrossBooks, searchSimilarChunks, fetchNeighborChunks, searchCoverage };

const RELEVANCE_PASSAGES = 6;
const MOST_PASSAGES = 8;
const NEIGHBOR_ANCHORS = 2;
const NEIGHBOR_BUDGET = 400;
const CONTEXT_NOTE_CODE_POINTS = 200;

export interface SearchAction {
  actionId: string;
  questionId: string;
  query: string;
  targetRefs?: string[];
}

export interface SearchBooksRequest {
  action: SearchAction;
  resolvedTargetRefs?: string[];
  searchableBookIds: string[];
  bookTitles: Record<string, string>;
  evidenceGoal?: "relevance" | "coverage";
}

export interface SearchBooksDeps {
  searchSimilarChunks: typeof searchSimilarChunks;
  searchAcrossBooks: typeof searchAcrossBooks;
  getChapterChunkIds: typeof getChapterChunkIds;
  searchCoverage: (request: CoverageRequest) => Promise<CoverageResult>;
  fetchNeighborChunks: typeof fetchNeighborChunks;
}

export async function getChapterChunkIds(bookId: string, href: string): Promise<string[]> {
  const db = await getDatabase();
  const rows = await db.select<{ id: string; chapter_href: string }>(
    "SELECT id, chapter_href FROM chapter_chunks WHERE book_id = $1 ORDER BY summary_order",
    [bookId],
  );
  const base = hrefBasename(href);
  return rows.filter((r) => hrefBasename(r.chapter_href) === base).map((r) => r.id);
}

function bookResult(
  request: SearchBooksRequest,
  hit: SearchHit,
  rank: number,
  origin: "search_anchor" | "structural_neighbor",
): BookSearchResult {
  const { action } = request;
  const { chunk } = hit;
  const bookId = chunk.bookId;
  const bookTitle = request.bookTitles[bookId] ?? bookId;
  const snippet =
    origin === "search_anchor"
      ? excerptForRank(chunk.text, rank, action.query)
      : excerptWithBudget(chunk.text, NEIGHBOR_BUDGET, action.query);
  const result: BookSearchResult = {
    resultRef: resultRef(bookId, chunk.id),
    actionId: action.actionId,
    questionId: action.questionId,
    source: "book",
    title: passageTitle(bookTitle, hit.chapterTitle),
    snippet,
    snippetSourceChars: chunk.text.length,
    citable: Boolean(chunk.cfiStart),
    book: {
      bookRef: bookRef(bookId),
      bookTitle,
      chunkId: chunk.id,
      ...(hit.chapterTitle ? { chapterTitle: hit.chapterTitle } : {}),
      ...(hit.chapterHref ? { coverageUnitRef: chapterRef(bookId, hit.chapterHref) } : {}),
      text: chunk.text,
      ...(chunk.cfiStart ? { cfiStart: chunk.cfiStart } : {}),
      ...(chunk.cfiEnd ? { cfiEnd: chunk.cfiEnd } : {}),
      ...(chunk.contextText
        ? { contextNote: takeCodePoints(chunk.contextText, CONTEXT_NOTE_CODE_POINTS) }
        : {}),
      origin,
    },
    sourceCoverage: {
      sourceRef:
        (action.targetRefs ?? []).find((ref) => parseRef(ref)?.id === bookId) ?? bookRef(bookId),
      coverage: hit.directRead ? "complete" : "partial",
      reason: hit.directRead ? "full_text_loaded" : "semantic_hits",
    },
  };
  if (chunk.contextText) result.contextNoteSourceChars = chunk.contextText.length;
  if (hit.directRead) result.directRead = true;
  return result;
}

// The neighbours of the first anchors that were searched for (not read whole), numbered
// on from the anchors, up to the most passages in all.
async function expandStructuralNeighbors(
  request: SearchBooksRequest,
  anchors: BookSearchResult[],
  seen: Set<string>,
  fetchNeighbors: SearchBooksDeps["fetchNeighborChunks"],
): Promise<BookSearchResult[]> {
  const added: BookSearchResult[] = [];
  if (anchors.length >= MOST_PASSAGES) return added;
  const expanded = anchors
    .filter((r) => r.source === "book" && !r.directRead)
    .slice(0, NEIGHBOR_ANCHORS);
  if (expanded.length === 0) return added;
  const neighbors = await fetchNeighbors(expanded.map((a) => a.book.chunkId));
  for (const anchor of expanded)
    for (const hit of neighbors.get(anchor.book.chunkId) ?? []) {
      if (anchors.length + added.length >= MOST_PASSAGES) return added;
      const result = bookResult(request, hit, anchors.length + added.length, "structural_neighbor");
      if (seen.has(result.resultRef)) continue;
      seen.add(result.resultRef);
      added.push(result);
    }
  return added;
}

// Chapter references grouped by book, after every other reference on its own.
function coverageGroups(refs: string[]): [string, ...string[]][] {
  const singles: [string, ...string[]][] = [];
  const chapters = new Map<string, [string, ...string[]]>();
  for (const ref of refs) {
    const parsed = parseRef(ref);
    if (parsed?.kind !== "chapter") singles.push([ref]);
    else if (chapters.has(parsed.id)) chapters.get(parsed.id)!.push(ref);
    else chapters.set(parsed.id, [ref]);
  }
  return [...singles, ...chapters.values()];
}

async function searchCoverageGroups(
  actionId: string,
  refs: string[],
  coverage: SearchBooksDeps["searchCoverage"],
): Promise<BookSearchResult[]> {
  const outcomes = await Promise.all(
    coverageGroups(refs).map((group) =>
      coverage({
        actionId,
        targetRef: group[0],
        ...(group.length > 1 ? { targetRefs: group } : {}),
      }),
    ),
  );
  return outcomes.flatMap(({ results, contextText }) =>
    results.map((r, i) => (i === 0 && contextText ? { ...r, coverageContext: contextText } : r)),
  );
}

export async function searchBooks(
  request: SearchBooksRequest,
  deps: Partial<SearchBooksDeps> = {},
): Promise<BookSearchResult[]> {
  const ops: SearchBooksDeps = {
    searchSimilarChunks,
    searchAcrossBooks,
    getChapterChunkIds,
    searchCoverage: (r) => searchCoverage(r),
    fetchNeighborChunks,
    ...deps,
  };
  const { action } = request;
  const targetRefs = request.resolvedTargetRefs ?? action.targetRefs ?? [];
  const targetedBooks = new Set(
    targetRefs.flatMap((ref) => {
      const parsed = parseRef(ref);
      return parsed && (parsed.kind === "book" || parsed.kind === "chapter") ? [parsed.id] : [];
    }),
  );
  const scoped =
    targetRefs.length === 0
      ? request.searchableBookIds
      : request.searchableBookIds.filter((id) => targetedBooks.has(id));
  if (scoped.length === 0) return [];
  const effectiveRefs = targetRefs.length > 0 ? targetRefs : scoped.map(bookRef);

  if (request.evidenceGoal === "coverage")
    return searchCoverageGroups(action.actionId, effectiveRefs, ops.searchCoverage);

  let chapterChunkIds: string[] | undefined;
  const only = effectiveRefs.length === 1 ? parseRef(effectiveRefs[0]) : null;
  if (only?.kind === "chapter" && only.extra) {
    chapterChunkIds = await ops.getChapterChunkIds(only.id, only.extra);
    if (chapterChunkIds.length === 0) return [];
  }

  const hits =
    scoped.length === 1
      ? await ops.searchSimilarChunks(scoped[0]!, action.query, RELEVANCE_PASSAGES, {
          rerank: true,
          ...(chapterChunkIds ? { chapterChunkIds } : {}),
        })
      : await ops.searchAcrossBooks(scoped, action.query, RELEVANCE_PASSAGES, { rerank: true });

  const results: BookSearchResult[] = [];
  const seen = new Set<string>();
  for (const hit of hits) {
    const result = bookResult(request, hit, results.length, "search_anchor");
    if (seen.has(result.resultRef)) continue;
    seen.add(result.resultRef);
    results.push(result);
  }
  try {
    results.push(
      ...(await expandStructuralNeighbors(request, results, seen, ops.fetchNeighborChunks)),
    );
  } catch (error) {
    console.warn("[search] 结构邻接扩展失败，本次只交付检索锚点:", error);
  }
  return results;
}
