import { describe, expect, it } from "vitest";
import { buildLexicalQuery, orderWithoutRerank, reciprocalRankFusion } from "./ranking";

const hits = (...ids: string[]) => ids.map((chunkId, i) => ({ chunkId, score: 1 - i / 10 }));

describe("reciprocalRankFusion", () => {
  it("adds 1/(k + rank + 1) over the lists and keeps first appearance on ties", () => {
    expect(reciprocalRankFusion([hits("A", "B"), hits("B", "C")])).toEqual([
      { chunkId: "B", rrfScore: 1 / 61 + 1 / 62, ranks: [1, 0] },
      { chunkId: "A", rrfScore: 1 / 61, ranks: [0, undefined] },
      { chunkId: "C", rrfScore: 1 / 62, ranks: [undefined, 1] },
    ]);
    expect(reciprocalRankFusion([hits("A"), hits("B")]).map((e) => e.chunkId)).toEqual(["A", "B"]);
  });
});

describe("buildLexicalQuery", () => {
  it.each([
    { query: "  ", language: "en", expected: { rulesApplied: [] } },
    {
      query: " 记忆如何衰退 ",
      language: "zh",
      expected: { lexicalQuery: "记忆如何衰退", rulesApplied: [] },
    },
    {
      query: "What is the",
      language: null,
      expected: { lexicalQuery: "What is the", rulesApplied: [] },
    },
    { query: "what is the", language: "en", expected: { rulesApplied: ["nfkc", "stopwords_en"] } },
    {
      query: "Why does ｍemory   fade?! (it's well-known)",
      language: "en",
      expected: {
        lexicalQuery: "memory fade it's well-known",
        rulesApplied: ["nfkc", "stopwords_en"],
      },
    },
  ])("$query ($language)", ({ query, language, expected }) => {
    expect(buildLexicalQuery(query, language)).toEqual(expected);
  });
});

interface C {
  id: string;
  score: number;
  vectorRank?: number;
  bm25Rank?: number;
  bm25Score?: number;
}
const v = (id: string, vectorRank: number, score = 1 - vectorRank / 10): C => ({
  id,
  score,
  vectorRank,
});

describe("orderWithoutRerank", () => {
  const vectors = ["v0", "v1", "v2", "v3", "v4", "v5", "v6"].map((id, i) => v(id, i));
  it.each([
    {
      name: "five vector hits, then the best full-text hit",
      candidates: [
        ...vectors,
        { id: "t0", score: 0, bm25Rank: 0, bm25Score: 5 },
        { id: "t1", score: 0, bm25Rank: 1, bm25Score: 4 },
      ],
      n: 6,
      expected: ["v0", "v1", "v2", "v3", "v4", "t0", "v5", "v6", "t1"],
    },
    {
      name: "the sixth vector hit when the best full-text hit is among the five",
      candidates: [...vectors.slice(0, 6), { ...v("both", 6), vectorRank: 2, bm25Rank: 0 }].map(
        (c) => (c.id === "v2" ? { ...c, vectorRank: 9 } : c),
      ),
      n: 6,
      expected: ["v0", "v1", "both", "v3", "v4", "v5", "v2"],
    },
    {
      name: "n 1 takes the first vector hit only",
      candidates: [v("a", 1), { id: "t", score: 0, bm25Rank: 0 }, v("b", 0)],
      n: 1,
      expected: ["b", "a", "t"],
    },
    {
      name: "n 0 leaves the order",
      candidates: [v("a", 1), v("b", 0)],
      n: 0,
      expected: ["a", "b"],
    },
    {
      name: "unranked candidates come last",
      candidates: [{ id: "x", score: 0 }, v("a", 0)],
      n: 6,
      expected: ["a", "x"],
    },
  ])("single mode: $name", ({ candidates, n, expected }) => {
    expect(orderWithoutRerank(candidates as C[], n, "single").map((c) => c.id)).toEqual(expected);
  });

  it("cross mode orders vector hits by score and full-text hits by score, a missing one last", () => {
    const candidates: C[] = [
      v("a", 0, 0.5),
      v("b", 0, 0.9),
      { id: "t-none", score: 0, bm25Rank: 0 },
      { id: "t-low", score: 0, bm25Rank: 0, bm25Score: 1 },
      { id: "t-high", score: 0, bm25Rank: 1, bm25Score: 3 },
    ];
    expect(orderWithoutRerank(candidates, 2, "cross").map((c) => c.id)).toEqual([
      "b",
      "t-high",
      "a",
      "t-low",
      "t-none",
    ]);
  });
});
