import { describe, expect, it } from "vitest";
import { buildPageRecord } from "../index/page-record";
import { buildWikiIndex } from "../index/wiki-index";
import { buildPageNameMap } from "../index/page-names";
import {
  buildKnowledgeGraph,
  edgeSentences,
  mapScope,
  questionScopeSeeds,
  referencedBookIds,
  unconnectedPageIds,
} from "./graph";

const indexOf = (pages: Record<string, string>) =>
  buildWikiIndex(Object.entries(pages).map(([rel, text]) => buildPageRecord(rel, text, 1)));

describe("buildKnowledgeGraph", () => {
  const index = indexOf({
    "sources/原著.md":
      "---\nbook_id: b1\nrelations:\n  related: [利率]\n---\n见 [[利率]]，[[book:b2]]。",
    "concepts/利率.md": "---\nrelations:\n  parent: 货币\n  conflicts_with: [原著]\n---\n",
    "concepts/货币.md": "---\nrelations:\n  children: [利率]\n---\n",
    "entities/孤岛.md": "---\n---\n[[book:b1]] [[不存在]] [[孤岛]]",
    "questions/问题.md": "---\nbook_ids: [b3]\n---\n",
  });
  const graph = buildKnowledgeGraph(index, [
    { id: "b1", title: "一本书" },
    { id: "b3", title: "" },
  ]);
  const nodes = new Map(graph.nodes.map((n) => [n.id, n]));
  const edge = (a: string, b: string) =>
    graph.edges.find((e) => e.id === JSON.stringify([a, b].sort()));

  it("makes a node per page and per referenced book, missing books marked", () => {
    expect(referencedBookIds(index)).toEqual(["b1", "b2", "b3"]);
    expect(graph.nodes.map((n) => n.id)).toEqual([...graph.nodes.map((n) => n.id)].sort());
    expect(nodes.get("book:b1")).toMatchObject({ title: "一本书", summary: "", available: true });
    for (const id of ["b2", "b3"])
      expect(nodes.get(`book:${id}`)).toMatchObject({
        type: "book",
        title: `原书已不可用（${id}）`,
        summary: "这本书已不在书库中，仍保留来源关系。",
        available: false,
      });
  });

  it("joins every relation of a pair into one edge, in declared direction and without repeats", () => {
    const source = "page:sources/原著.md";
    const rate = "page:concepts/利率.md";
    const money = "page:concepts/货币.md";
    const pair = edge(source, rate)!;
    expect(pair.source < pair.target).toBe(true);
    expect(pair.relations).toEqual([
      { source, target: rate, kind: "related" },
      { source, target: rate, kind: "link" },
      { source: rate, target: source, kind: "conflict" },
    ]);
    expect(pair.conflict).toBe(true);
    // Parent declared on both sides is one relation.
    expect(edge(rate, money)!.relations).toEqual([{ source: money, target: rate, kind: "parent" }]);
    expect(edge(source, "book:b1")!.relations.map((r) => r.kind)).toEqual(["book"]);
    expect(edge(source, "book:b2")!.relations.map((r) => r.kind)).toEqual(["link"]);
    expect(edge("page:questions/问题.md", "book:b3")!.relations.map((r) => r.kind)).toEqual([
      "book",
    ]);
    // No self edge, nothing for a dangling link.
    expect(graph.edges.some((e) => e.source === e.target)).toBe(false);
    expect(edgeSentences(edge(rate, money)!, nodes)).toBe("「货币」是「利率」的父级");
    expect(edgeSentences(pair, nodes)).toBe(
      "「原著」将「利率」标记为相关；「原著」在正文中链接「利率」；「利率」将「原著」标记为冲突",
    );
  });

  it("counts pages with no edge to another page as unconnected", () => {
    expect([...unconnectedPageIds(graph)].sort()).toEqual([
      "page:entities/孤岛.md",
      "page:questions/问题.md",
    ]);
  });
});

describe("a question page's map scope", () => {
  const index = indexOf({
    "questions/利率问题.md":
      "---\nbook_ids: [b1]\nrelations:\n  related: [通胀]\n---\n先看 [[利率]]。",
    "concepts/利率.md": "见 [[货币]]。",
    "concepts/通胀.md": "",
    "concepts/货币.md": "",
    "sources/原著.md": "---\nbook_id: b1\n---\n见 [[实体甲]]。",
    "entities/实体甲.md": "",
    "输出/评论.md": "引 [[利率问题]]。",
    "questions/别的问题.md": "见 [[利率]]。",
    "concepts/无关.md": "",
  });
  const page = index.byRel.get("questions/利率问题.md")!;
  const names = buildPageNameMap(index);
  const seeds = questionScopeSeeds(page, index, names);
  const scope = mapScope(buildKnowledgeGraph(index, [{ id: "b1", title: "书" }]), seeds);

  it.each<[string, string, boolean]>([
    ["the page itself", "page:questions/利率问题.md", true],
    ["a page it links to", "page:concepts/利率.md", true],
    ["a declared relation", "page:concepts/通胀.md", true],
    ["a page linking to it", "page:输出/评论.md", true],
    ["its book", "book:b1", true],
    ["a source page of its book", "page:sources/原著.md", true],
    ["a concept next to a seed", "page:concepts/货币.md", true],
    ["an entity next to a seed", "page:entities/实体甲.md", true],
    ["a question next to a seed only", "page:questions/别的问题.md", false],
    ["an unrelated page", "page:concepts/无关.md", false],
  ])("%s: %s", (_name, id, inside) => {
    expect(scope.has(id)).toBe(inside);
  });
});
