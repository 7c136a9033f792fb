// What the views ask of the index: a book's knowledge, a page's conflicts, related
// concepts and merged pages, topics by status, and the short date labels.
import { TOPIC_STATUSES, type TopicStatus } from "../page/page-meta";
import { compareChinese } from "./collation";
import { resolveLinkTarget, type PageNameMap } from "./page-names";
import type { WikiPage } from "./page-record";
import { buildPageNameMap } from "./page-names";
import type { WikiIndex } from "./wiki-index";

const RELATION_FIELDS = ["parent", "children", "related", "dependsOn", "conflictsWith"] as const;

export interface BookKnowledgeGroup {
  label: "来源笔记" | "概念" | "实体";
  pages: WikiPage[];
}

const byTitle = (a: WikiPage, b: WikiPage) => compareChinese(a.title, b.title);

// The book's source pages, then the concepts and entities one step from them: their links,
// relations and backlinks.
export function relatedPagesOfBook(index: WikiIndex, bookId: string): BookKnowledgeGroup[] {
  const sources = [...new Set(index.bookIdToSources.get(bookId) ?? [])]
    .map((rel) => index.byRel.get(rel))
    .filter((p): p is WikiPage => p?.type === "source");
  const names = buildPageNameMap(index);
  const concepts = new Set<WikiPage>();
  const entities = new Set<WikiPage>();
  const take = (page: WikiPage | null | undefined) => {
    if (page?.type === "concept") concepts.add(page);
    else if (page?.type === "entity") entities.add(page);
  };
  for (const source of sources) {
    for (const rel of source.outLinks) take(index.byRel.get(rel));
    for (const field of RELATION_FIELDS)
      for (const name of source.relations[field])
        take(index.byRel.get(name) ?? resolveLinkTarget(names, name, source.type));
    for (const rel of index.backlinks.get(source.rel) ?? []) take(index.byRel.get(rel));
  }
  return [
    { label: "来源笔记", pages: sources },
    { label: "概念", pages: [...concepts] },
    { label: "实体", pages: [...entities] },
  ];
}

const backlinkPages = (page: WikiPage, index: WikiIndex) =>
  (index.backlinks.get(page.rel) ?? [])
    .map((rel) => index.byRel.get(rel))
    .filter((p): p is WikiPage => p !== undefined);

const resolvedAll = (names: PageNameMap<WikiPage>, list: string[], from: WikiPage) =>
  list
    .map((name) => resolveLinkTarget(names, name, from.type))
    .filter((p): p is WikiPage => p !== null);

const distinctWithout = (pages: WikiPage[], self: WikiPage) =>
  [...new Set(pages)].filter((p) => p.rel !== self.rel).sort(byTitle);

// One page declaring the conflict is enough: the other side sees it too.
export function conflictPagesOf(
  page: WikiPage,
  index: WikiIndex,
  names: PageNameMap<WikiPage>,
): WikiPage[] {
  const declared = resolvedAll(names, page.relations.conflictsWith, page);
  const declaring = backlinkPages(page, index).filter((other) =>
    resolvedAll(names, other.relations.conflictsWith, other).some((p) => p.rel === page.rel),
  );
  return distinctWithout([...declared, ...declaring], page);
}

export function relatedConceptsOf(
  page: WikiPage,
  index: WikiIndex,
  names: PageNameMap<WikiPage>,
): WikiPage[] {
  const candidates = [
    ...resolvedAll(names, page.relations.related, page),
    ...page.outLinks.map((rel) => index.byRel.get(rel)).filter((p) => p !== undefined),
    ...backlinkPages(page, index),
  ];
  return distinctWithout(
    candidates.filter((p) => p.type === "concept"),
    page,
  );
}

export function mergedFromOf(
  page: WikiPage,
  names: PageNameMap<WikiPage>,
): { name: string; page: WikiPage | null }[] {
  return page.mergedFrom.map((name) => ({
    name,
    page: resolveLinkTarget(names, name, page.type),
  }));
}

export function pagesByStatus(pages: WikiPage[]): { status: TopicStatus; pages: WikiPage[] }[] {
  return TOPIC_STATUSES.map((status) => ({
    status,
    pages: pages.filter((p) => p.status === status),
  }));
}

const CREATED_DATE = /^\s*\d{4}[-/](\d{1,2})[-/](\d{1,2})/;

export function createdDateLabel(createdAt: string | null | undefined): string | null {
  const m = CREATED_DATE.exec(createdAt ?? "");
  if (!m) return null;
  const month = Number(m[1]);
  const day = Number(m[2]);
  if (month === 0 || month > 12 || day === 0 || day > 31) return null;
  return `${month}月${day}日`;
}

export function updatedDateLabel(mtimeMs: number | null | undefined): string | null {
  if (typeof mtimeMs !== "number" || !Number.isFinite(mtimeMs) || mtimeMs <= 0) return null;
  const date = new Date(mtimeMs);
  return `${date.getMonth() + 1}月${date.getDate()}日`;
}
