// The retrieval pipeline against the real bridge: books written with the native chapter
// and embedding writers, searched by the native vector and full-text searches, with the
// embedding and rerank services faked on localhost behind the real HTTP bridge.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setServiceBaseUrls } from "@/config/services";
import { emptyLibrary } from "../../test/library-db";
import { FAKE_AI_URL, startFakeAiServer, type FakeAiServer } from "../../test/fake-ai";
import { harness } from "../../test/harness";
import type { PipelineTrace } from "./hybrid-search";
import { defaultSearchDeps } from "./search-deps";
import { searchBooks, searchSimilarChunks, type SearchBooksRequest } from "./search-books";
import { indexBook, type ParagraphFixture } from "./testing/index-book";

// The key store is not what is tested here, and other suites clear the shared keychain.
const key = vi.hoisted(() => ({ value: "sk-search" }));
vi.mock("@/ai/api-keys", async (original) => ({
  ...(await original<typeof import("@/ai/api-keys")>()),
  getSiliconFlowKey: async () => key.value,
}));

const FILLER = " Lorem ipsum dolor sit amet, consectetur adipiscing elit.".repeat(12);
// p1 … p10: vectors further from the query [1, 0, 0] the higher the number; only p9 holds
// the rare word.
const paragraphs: ParagraphFixture[] = Array.from({ length: 10 }, (_, i) => ({
  id: `p${i + 1}`,
  text: `${i + 1 === 9 ? "The zyzzyva sleeps." : `Passage ${i + 1} of the book.`}${FILLER}`,
  vector: [1, (i + 1) / 10, 0],
  cfiStart: `epubcfi(/6/${i + 1})`,
  ...(i + 1 === 9 ? { contextText: "About sleep." } : {}),
}));
const smallBook = (id: string, chars: number, count = 8) => ({
  title: `Small ${id}`,
  chapters: [
    {
      id: `${id}-c`,
      href: `${id}.xhtml`,
      title: "Only",
      paragraphs: Array.from({ length: count }, (_, i) => ({
        id: `${id}-${i}`,
        text: "s".repeat(Math.floor(chars / count) + (i < chars % count ? 1 : 0)),
      })),
    },
  ],
});

let service: FakeAiServer;
let warnings: string[];

beforeAll(async () => {
  service = await startFakeAiServer();
  setServiceBaseUrls({ embedding: FAKE_AI_URL });
  await emptyLibrary();
  await indexBook("mem", {
    title: "Memory Book",
    chapters: [
      {
        id: "ch1",
        href: "Text/ch1.xhtml",
        title: "Forgetting",
        paragraphs: paragraphs.slice(0, 5),
      },
      { id: "ch2", href: "Text/ch2.xhtml", title: "Sleep", paragraphs: paragraphs.slice(5) },
    ],
  });
  await indexBook("tiny", {
    ...smallBook("tiny", 5999),
    toc: [{ label: "Only", href: "tiny.xhtml" }],
  });
  for (const id of ["s1", "s2", "s3", "s4"]) await indexBook(id, smallBook(id, 100, 2));
  await indexBook("void", { chapters: [] });
});

afterAll(async () => {
  setServiceBaseUrls(null);
  await service.close();
});

beforeEach(() => {
  key.value = "sk-search";
  service.requests.length = 0;
  warnings = [];
  vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => {
    warnings.push(args.map((a) => (a instanceof Error ? a.message : String(a))).join(" "));
  });
});

afterEach(() => {
  vi.restoreAllMocks();
});

const queryVector = () => ({ status: 200, json: { data: [{ index: 0, embedding: [1, 0, 0] }] } });
const rerankScores = (scores: number[]) => ({
  status: 200,
  json: { results: scores.map((relevance_score, index) => ({ index, relevance_score })) },
});

function request(query: string, patch: Partial<SearchBooksRequest> = {}): SearchBooksRequest {
  return {
    action: { actionId: "act", questionId: "q", query },
    searchableBookIds: ["mem"],
    bookTitles: { mem: "Memory Book", tiny: "Tiny" },
    ...patch,
  };
}

const requestsTo = (path: string) => service.requests.filter((r) => r.path === path);
const ids = (results: { book: { chunkId: string } }[]) => results.map((r) => r.book.chunkId);

async function traced(query: string, options: { rerank?: boolean } = { rerank: true }) {
  let trace: PipelineTrace | undefined;
  const hits = await searchSimilarChunks("mem", query, 6, {
    ...options,
    onPipelineTrace: (t) => (trace = t),
  });
  return { ids: hits.map((h) => h.chunk.id), hits, trace: trace! };
}

describe("searchBooks in relevance mode", () => {
  it("fuses, reranks, and adds the first anchors' neighbours up to eight passages", async () => {
    service.queue("/v1/embeddings", queryVector());
    const results = await searchBooks(request("zyzzyva"));

    // p9 is found by both searches and alone holds the word the fake reranker looks for.
    expect(ids(results)).toEqual(["p9", "p1", "p2", "p3", "p4", "p5", "p8", "p10"]);
    expect(results.map((r) => r.book.origin)).toEqual([
      ...Array(6).fill("search_anchor"),
      "structural_neighbor",
      "structural_neighbor",
    ]);
    const rerankCall = requestsTo("/v1/rerank")[0]!;
    expect(rerankCall.headers.authorization).toBe("Bearer sk-search");
    expect(rerankCall.json).toMatchObject({ model: "BAAI/bge-reranker-v2-m3", query: "zyzzyva" });
    const documents = (rerankCall.json as { documents: string[] }).documents;
    expect(documents).toHaveLength(10);
    expect(documents[0]).toBe(`About sleep.\n${paragraphs[8]!.text}`);

    const [first] = results;
    expect(first).toEqual({
      resultRef: "res:book:mem:p9",
      actionId: "act",
      questionId: "q",
      source: "book",
      title: "Memory Book · Sleep",
      snippet: paragraphs[8]!.text,
      snippetSourceChars: paragraphs[8]!.text.length,
      citable: true,
      book: {
        bookRef: "book:mem",
        bookTitle: "Memory Book",
        chunkId: "p9",
        chapterTitle: "Sleep",
        coverageUnitRef: "chapter:mem:Text/ch2.xhtml",
        text: paragraphs[8]!.text,
        cfiStart: "epubcfi(/6/9)",
        cfiEnd: "epubcfi(/6/9)-end",
        contextNote: "About sleep.",
        origin: "search_anchor",
      },
      contextNoteSourceChars: 12,
      sourceCoverage: { sourceRef: "book:mem", coverage: "partial", reason: "semantic_hits" },
    });
    expect(warnings).toEqual([]);
  });

  it("reads a book under 6,000 indexed characters whole, without the services", async () => {
    const results = await searchBooks(
      request("anything", {
        searchableBookIds: ["mem", "tiny"],
        action: { actionId: "a", questionId: "q", query: "anything", targetRefs: ["book:tiny"] },
      }),
    );
    expect(ids(results)).toEqual(Array.from({ length: 8 }, (_, i) => `tiny-${i}`));
    expect(
      results.every((r) => r.directRead === true && r.sourceCoverage.reason === "full_text_loaded"),
    ).toBe(true);
    expect(results[0]!.sourceCoverage).toEqual({
      sourceRef: "book:tiny",
      coverage: "complete",
      reason: "full_text_loaded",
    });
    expect(service.requests).toEqual([]);
  });

  it("searches a book with no indexed text instead of reading it", async () => {
    service.queue("/v1/embeddings", queryVector());
    expect(await searchBooks(request("anything", { searchableBookIds: ["void"] }))).toEqual([]);
    expect(requestsTo("/v1/embeddings")).toHaveLength(1);
  });

  it.each([
    { books: ["s1", "s2", "s3"], embeddings: 0, direct: 6 },
    { books: ["s1", "s2", "s3", "s4"], embeddings: 1, direct: 0 },
  ])(
    "across $books.length small books reads $direct chunks whole",
    async ({ books, embeddings, direct }) => {
      if (embeddings > 0) service.queue("/v1/embeddings", queryVector());
      const results = await searchBooks(request("anything", { searchableBookIds: books }));
      expect(results.filter((r) => r.directRead)).toHaveLength(direct);
      expect(requestsTo("/v1/embeddings")).toHaveLength(embeddings);
    },
  );

  it("searches only the chapters of a chapter reference, and nothing when its href matches none", async () => {
    service.queue("/v1/embeddings", queryVector());
    const chapter = await searchBooks(
      request("passage", { resolvedTargetRefs: ["chapter:mem:ch2.xhtml#top"] }),
    );
    expect(new Set(ids(chapter))).toEqual(new Set(["p6", "p7", "p8", "p9", "p10"]));
    expect(chapter[0]!.sourceCoverage.sourceRef).toBe("book:mem");
    expect(
      await searchBooks(request("passage", { resolvedTargetRefs: ["chapter:mem:nowhere.xhtml"] })),
    ).toEqual([]);
    expect(requestsTo("/v1/embeddings")).toHaveLength(1);
  });

  it("keeps the anchors when the neighbour look-up fails", async () => {
    service.queue("/v1/embeddings", queryVector());
    const results = await searchBooks(request("zyzzyva"), {
      fetchNeighborChunks: () => Promise.reject(new Error("gone")),
    });
    expect(ids(results)).toEqual(["p9", "p1", "p2", "p3", "p4", "p5"]);
    expect(warnings).toEqual(["[search] 结构邻接扩展失败，本次只交付检索锚点: gone"]);
  });
});

describe("degraded searches", () => {
  const WITHOUT_RERANK = ["p1", "p2", "p3", "p4", "p5", "p9"];

  it("falls back to the order without rerank when every score is 0", async () => {
    service.queue("/v1/embeddings", queryVector());
    service.queue("/v1/rerank", rerankScores(Array(10).fill(0)));
    const { ids: found, trace } = await traced("zyzzyva");
    expect(found).toEqual(WITHOUT_RERANK);
    expect(trace).toMatchObject({
      rerankRequested: true,
      rerankApplied: false,
      degraded: true,
      degradedReason: "rerank_degraded",
      poolTotal: 10,
    });
    expect(trace.pool[0]).toEqual({
      chunkId: "p9",
      bookId: "mem",
      vectorRank: 8,
      bm25Rank: 0,
      bm25Score: expect.any(Number),
      vectorScore: expect.any(Number),
      rrfScore: 1 / 69 + 1 / 61,
      fusedRank: 0,
      matchedBy: ["vector", "bm25"],
    });
  });

  it("ignores a rerank answer one result short as a whole", async () => {
    service.queue("/v1/embeddings", queryVector());
    service.queue("/v1/rerank", rerankScores(Array(9).fill(0.5)));
    expect((await traced("zyzzyva")).ids).toEqual(WITHOUT_RERANK);
    expect(warnings).toEqual(["[rerank] 部分返回：期望 10 个，得到 9 个，降级回纯 cosine"]);
  });

  it("retries a busy rerank service and applies the scores that come", async () => {
    service.queue("/v1/embeddings", queryVector());
    service.queue(
      "/v1/rerank",
      { status: 503, text: "busy" },
      { status: 503, text: "busy" },
      rerankScores([0, 0, 0, 0, 0, 0, 0, 0, 0, 0.9]),
    );
    const { ids: found, hits, trace } = await traced("zyzzyva");
    expect(requestsTo("/v1/rerank")).toHaveLength(3);
    expect(found[0]).toBe("p10");
    expect(hits[0]!.rerankScore).toBeCloseTo(0.9);
    expect(trace).toMatchObject({ rerankApplied: true, degraded: false });
    expect(trace.pool.find((e) => e.chunkId === "p10")?.rerankRank).toBe(0);
  });

  it.each([
    {
      name: "a status that is not retried",
      reply: { status: 400, text: "x".repeat(130) },
      warning: `[rerank] HTTP 400，降级回纯 cosine: ${"x".repeat(120)}`,
    },
    {
      name: "a body that is not JSON",
      reply: { status: 200, text: "not json" },
      warning: "[rerank] 响应解析失败，降级回纯 cosine:",
    },
  ])("degrades on $name", async ({ reply, warning }) => {
    service.queue("/v1/embeddings", queryVector());
    service.queue("/v1/rerank", reply);
    expect((await traced("zyzzyva")).ids).toEqual(WITHOUT_RERANK);
    expect(warnings).toHaveLength(1);
    expect(warnings[0]!.startsWith(warning)).toBe(true);
  });

  it("answers nothing without a key, and tags why", async () => {
    key.value = "";
    const { hits, trace } = await traced("zyzzyva");
    expect(hits).toEqual([]);
    expect(service.requests).toEqual([]);
    expect(warnings).toEqual([
      "[search] 无 siliconflow key，跳过语义检索",
      "[retrieval] 检索失败，降级为无检索（embedding 是否配置？）: 未配置 硅基流动 API Key，请在设置中填写。",
    ]);
    expect(trace).toMatchObject({
      degraded: true,
      degradedReason: "pipeline_exception: 未配置 硅基流动 API Key，请在设置中填写。",
    });
  });

  it("answers nothing when the embedding service refuses", async () => {
    service.queue("/v1/embeddings", { status: 401, json: { message: "bad key" } });
    expect(await searchBooks(request("zyzzyva"))).toEqual([]);
    expect(warnings).toEqual([
      expect.stringMatching(
        /^\[retrieval\] 检索失败，降级为无检索（embedding 是否配置？）: siliconflow 401: /u,
      ),
    ]);
  });

  it("keeps the vector hits when the full-text search fails", async () => {
    service.queue("/v1/embeddings", queryVector());
    vi.spyOn(defaultSearchDeps, "ftsSearch").mockRejectedValueOnce(new Error("fts down"));
    const { ids: found, trace } = await traced("zyzzyva", { rerank: false });
    expect(found).toEqual(["p1", "p2", "p3", "p4", "p5", "p6"]);
    expect(trace).toMatchObject({ degraded: true, degradedReason: "bm25_failed" });
    expect(warnings).toEqual(["[retrieval] BM25 检索失败，降级为纯向量结果: fts down"]);
  });

  it("searches vectors alone for an English query of stop words only", async () => {
    service.queue("/v1/embeddings", queryVector());
    const before = harness().calls.length;
    const { hits, trace } = await traced("what is the", { rerank: false });
    expect(hits.map((h) => h.lexicalFallback)).toEqual(Array(6).fill("vector_only"));
    expect(
      harness()
        .calls.slice(before)
        .some((c) => c.command === "search_chunks_fts"),
    ).toBe(false);
    expect(trace.lexicalQueries).toEqual([
      { bookId: "mem", rulesApplied: ["nfkc", "stopwords_en"], lexicalFallback: "vector_only" },
    ]);
  });
});

describe("searchBooks in coverage mode", () => {
  it("reads a small book's chapters whole and gives the contents on the first record", async () => {
    const results = await searchBooks(
      request("overview", {
        searchableBookIds: ["tiny"],
        evidenceGoal: "coverage",
        resolvedTargetRefs: ["book:tiny", "topic:t"],
      }),
    );
    expect(ids(results)).toEqual(Array.from({ length: 8 }, (_, i) => `tiny-${i}`));
    expect(results[0]?.coverageContext).toBe("目录：\n- Only (tiny.xhtml)");
    expect(results.slice(1).some((r) => "coverageContext" in r)).toBe(false);
    expect(new Set(results.map((r) => r.sourceCoverage.reason))).toEqual(
      new Set(["chapter_fully_read"]),
    );
    expect(service.requests).toEqual([]);
  });

  it("groups chapter references by book after the other references", async () => {
    const seen: unknown[] = [];
    await searchBooks(
      request("overview", {
        searchableBookIds: ["mem", "tiny"],
        evidenceGoal: "coverage",
        resolvedTargetRefs: ["chapter:mem:a.xhtml", "book:tiny", "chapter:mem:b.xhtml", "topic:t"],
      }),
      { searchCoverage: async (r) => (seen.push(r), { results: [], contextText: "" }) },
    );
    expect(seen).toEqual([
      { actionId: "act", targetRef: "book:tiny" },
      { actionId: "act", targetRef: "topic:t" },
      {
        actionId: "act",
        targetRef: "chapter:mem:a.xhtml",
        targetRefs: ["chapter:mem:a.xhtml", "chapter:mem:b.xhtml"],
      },
    ]);
  });
});
