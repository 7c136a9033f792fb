// The knowledge map's graph: one node per page and per book a page rests on, one edge per
// related pair with every relation declared between the two.
import { compareDefault } from "../index/collation";
import { buildPageNameMap, resolveLinkTarget, type PageNameMap } from "../index/page-names";
import type { WikiPage } from "../index/page-record";
import type { WikiIndex } from "../index/wiki-index";
import type { PageType } from "../page/page-type";
import { bookIdOfTarget } from "../page/wiki-links";
import { pageTypeStyles } from "../presentation";

export type MapNodeType = PageType | "book";
export const MAP_NODE_TYPES: MapNodeType[] = [
  "question",
  "source",
  "concept",
  "entity",
  "output",
  "book",
];

export type RelationKind = "parent" | "related" | "depends" | "conflict" | "link" | "book";

export interface MapNode {
  id: string;
  type: MapNodeType;
  title: string;
  summary: string;
  page?: WikiPage;
  bookId?: string;
  available: boolean;
  outputCitations: number;
}

export interface MapRelation {
  source: string;
  target: string;
  kind: RelationKind;
}

export interface MapEdge {
  id: string;
  source: string;
  target: string;
  relations: MapRelation[];
  conflict: boolean;
}

export interface KnowledgeGraph {
  nodes: MapNode[];
  edges: MapEdge[];
}

export interface BookDigestLike {
  id: string;
  title: string;
}

export const pageNodeId = (rel: string) => `page:${rel}`;
export const bookNodeId = (bookId: string) => `book:${bookId}`;

export const mapTypeLabel = (type: MapNodeType) =>
  type === "book" ? "书" : pageTypeStyles[type].label;

// Every book id a page rests on: its own book, a question's books and its "book:" links.
export function pageBookIds(page: WikiPage): string[] {
  const ids: string[] = [];
  if (page.type === "source" && page.bookId !== null) ids.push(page.bookId);
  if (page.type === "question") ids.push(...page.bookIds);
  for (const name of page.linkNames) {
    const id = bookIdOfTarget(name);
    if (id !== null) ids.push(id);
  }
  return ids;
}

// The ids of the books the map needs to look up: unique and sorted.
export function referencedBookIds(index: WikiIndex): string[] {
  const ids = new Set<string>();
  for (const page of index.byRel.values()) for (const id of pageBookIds(page)) ids.add(id);
  return [...ids].sort(compareDefault);
}

const SENTENCES: Record<RelationKind, (a: string, b: string) => string> = {
  parent: (a, b) => `「${a}」是「${b}」的父级`,
  related: (a, b) => `「${a}」将「${b}」标记为相关`,
  depends: (a, b) => `「${a}」依赖「${b}」`,
  conflict: (a, b) => `「${a}」将「${b}」标记为冲突`,
  link: (a, b) => `「${a}」在正文中链接「${b}」`,
  book: (a, b) => `「${a}」的原文书籍是「${b}」`,
};

export function relationSentence(relation: MapRelation, nodes: Map<string, MapNode>): string {
  const title = (id: string) => nodes.get(id)?.title ?? id;
  return SENTENCES[relation.kind](title(relation.source), title(relation.target));
}

export const edgeSentences = (edge: MapEdge, nodes: Map<string, MapNode>) =>
  edge.relations.map((r) => relationSentence(r, nodes)).join("；");

const byId = (a: { id: string }, b: { id: string }) => compareDefault(a.id, b.id);

export function buildKnowledgeGraph(index: WikiIndex, books: BookDigestLike[]): KnowledgeGraph {
  const titles = new Map(books.map((b) => [b.id, b.title]));
  const nodes = new Map<string, MapNode>();
  for (const page of index.byRel.values()) {
    nodes.set(pageNodeId(page.rel), {
      id: pageNodeId(page.rel),
      type: page.type,
      title: page.title,
      summary: page.summary,
      page,
      available: true,
      outputCitations: 0,
    });
  }
  for (const page of index.byRel.values())
    for (const bookId of pageBookIds(page)) {
      const id = bookNodeId(bookId);
      if (nodes.has(id)) continue;
      const title = titles.get(bookId);
      const available = title !== undefined && title !== "";
      nodes.set(id, {
        id,
        type: "book",
        title: available ? title : `原书已不可用（${bookId}）`,
        summary: available ? "" : "这本书已不在书库中，仍保留来源关系。",
        bookId,
        available,
        outputCitations: 0,
      });
    }

  const names = buildPageNameMap(index);
  const edges = new Map<string, MapEdge>();
  const relate = (source: string, target: string, kind: RelationKind) => {
    if (source === target || !nodes.has(source) || !nodes.has(target)) return;
    const [a, b] = compareDefault(source, target) > 0 ? [target, source] : [source, target];
    const id = JSON.stringify([a, b]);
    let edge = edges.get(id);
    if (!edge) {
      edge = { id, source: a, target: b, relations: [], conflict: false };
      edges.set(id, edge);
    }
    if (edge.relations.some((r) => r.source === source && r.target === target && r.kind === kind))
      return;
    edge.relations.push({ source, target, kind });
    if (kind === "conflict") edge.conflict = true;
  };

  for (const page of index.byRel.values()) {
    const self = pageNodeId(page.rel);
    const resolved = (name: string) => {
      const target = resolveLinkTarget(names, name, page.type);
      return target ? pageNodeId(target.rel) : null;
    };
    const each = (list: string[], fn: (id: string) => void) => {
      for (const name of list) {
        const id = resolved(name);
        if (id !== null) fn(id);
      }
    };
    const { relations } = page;
    each(relations.parent, (id) => relate(id, self, "parent"));
    each(relations.children, (id) => relate(self, id, "parent"));
    each(relations.related, (id) => relate(self, id, "related"));
    each(relations.dependsOn, (id) => relate(self, id, "depends"));
    each(relations.conflictsWith, (id) => relate(self, id, "conflict"));
    for (const rel of page.outLinks) relate(self, pageNodeId(rel), "link");
    if (page.type === "source" && page.bookId !== null)
      relate(self, bookNodeId(page.bookId), "book");
    if (page.type === "question")
      for (const bookId of page.bookIds) relate(self, bookNodeId(bookId), "book");
    for (const name of page.linkNames) {
      const bookId = bookIdOfTarget(name);
      if (bookId !== null) relate(self, bookNodeId(bookId), "link");
    }
    if (page.type === "output")
      for (const rel of new Set(page.outLinks)) {
        const node = nodes.get(pageNodeId(rel));
        if (node && rel !== page.rel) node.outputCitations += 1;
      }
  }
  return { nodes: [...nodes.values()].sort(byId), edges: [...edges.values()].sort(byId) };
}

// Pages with no edge to another page (an edge to a book does not count).
export function unconnectedPageIds(graph: KnowledgeGraph): Set<string> {
  const types = new Map(graph.nodes.map((n) => [n.id, n.type]));
  const connected = new Set<string>();
  for (const edge of graph.edges)
    if (types.get(edge.source) !== "book" && types.get(edge.target) !== "book") {
      connected.add(edge.source);
      connected.add(edge.target);
    }
  return new Set(
    graph.nodes.filter((n) => n.type !== "book" && !connected.has(n.id)).map((n) => n.id),
  );
}

// The pages a question page's map starts from: the page, its links, its declared relations,
// the pages linking to it, its books and the source pages of those books.
export function questionScopeSeeds(
  page: WikiPage,
  index: WikiIndex,
  names: PageNameMap<WikiPage>,
): Set<string> {
  const seeds = new Set([pageNodeId(page.rel)]);
  for (const rel of page.outLinks) seeds.add(pageNodeId(rel));
  const { parent, children, related, dependsOn, conflictsWith } = page.relations;
  for (const name of [...parent, ...children, ...related, ...dependsOn, ...conflictsWith]) {
    const target = resolveLinkTarget(names, name, page.type);
    if (target) seeds.add(pageNodeId(target.rel));
  }
  for (const rel of index.backlinks.get(page.rel) ?? []) seeds.add(pageNodeId(rel));
  for (const bookId of page.bookIds) {
    seeds.add(bookNodeId(bookId));
    for (const rel of index.bookIdToSources.get(bookId) ?? []) seeds.add(pageNodeId(rel));
  }
  return seeds;
}

const SCOPE_NEIGHBOURS = new Set<MapNodeType>(["source", "concept", "entity", "book"]);

// The seeds and every source, concept, entity or book sharing an edge with one of them.
export function mapScope(graph: KnowledgeGraph, seeds: ReadonlySet<string>): Set<string> {
  const types = new Map(graph.nodes.map((n) => [n.id, n.type]));
  const scope = new Set(seeds);
  for (const edge of graph.edges)
    for (const [seed, other] of [
      [edge.source, edge.target],
      [edge.target, edge.source],
    ] as const)
      if (seeds.has(seed) && SCOPE_NEIGHBOURS.has(types.get(other)!)) scope.add(other);
  return scope;
}
