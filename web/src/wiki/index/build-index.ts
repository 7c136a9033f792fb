// The index of a knowledge-base folder's pages: every page with its links resolved,
// backlinks, and the source pages of each library book, built from the pages' records.
import { pageTypeOf, type PageType } from "../page/page-type";
import { bookIdOfTarget } from "../page/wiki-links";
import { compareChinese, compareDefault } from "./collation";
import { lookupMap, lookupTarget } from "./page-lookup";
import {
  buildPageRecord,
  isFailedRecord,
  type FailedPageRecord,
  type WikiPage,
  type WikiPageRecord,
} from "./page-record";

export interface WikiIndex {
  byRel: Map<string, WikiPage>;
  byType: Record<PageType, WikiPage[]>;
  backlinks: Map<string, string[]>;
  bookIdToSources: Map<string, string[]>;
  bookIdToSource: Map<string, string>;
  warnings: string[];
  readFailures: string[];
}

export const emptyWikiIndex = (): WikiIndex => ({
  byRel: new Map(),
  byType: { question: [], source: [], concept: [], entity: [], output: [] },
  backlinks: new Map(),
  bookIdToSources: new Map(),
  bookIdToSource: new Map(),
  warnings: [],
  readFailures: [],
});

const RELATION_FIELDS = ["parent", "children", "related", "dependsOn", "conflictsWith"] as const;

export function buildWikiIndex(records: (WikiPageRecord | FailedPageRecord)[]): WikiIndex {
  const index = emptyWikiIndex();
  const { byRel, byType, warnings } = index;
  for (const record of records) {
    if (isFailedRecord(record)) {
      index.readFailures.push(record.rel);
      warnings.push(`${record.rel}: 读取失败，已跳过`);
      continue;
    }
    for (const warning of record.parseWarnings) warnings.push(`${record.rel}: ${warning}`);
    const page: WikiPage = { ...record, outLinks: [], danglingLinks: [] };
    byRel.set(page.rel, page);
    byType[page.type].push(page);
    if (page.type === "source" && page.bookId !== null) {
      const sources = index.bookIdToSources.get(page.bookId);
      if (sources) sources.push(page.rel);
      else {
        index.bookIdToSources.set(page.bookId, [page.rel]);
        index.bookIdToSource.set(page.bookId, page.rel);
      }
    }
  }
  for (const list of Object.values(byType)) list.sort((a, b) => compareChinese(a.title, b.title));

  const titles = lookupMap(byRel.values(), (title) => title);
  const warned = new Set<string>();
  // The same names come up on many pages: each is looked up once per linking type.
  const resolvedByType = new Map<PageType, Map<string, WikiPage | null>>();
  const resolve = (name: string, from: PageType): WikiPage | null => {
    let resolved = resolvedByType.get(from);
    if (!resolved) resolvedByType.set(from, (resolved = new Map()));
    const known = resolved.get(name);
    if (known !== undefined) return known;
    const { page, group } = lookupTarget(titles, name, from);
    if (group && group.length > 1 && !warned.has(name)) {
      warned.add(name);
      warnings.push(
        `「${name}」跨目录重名（${group.map((p) => p.rel).join(" / ")}），按同目录优先解析`,
      );
    }
    resolved.set(name, page);
    return page;
  };

  const backlinks = new Map<string, Set<string>>();
  const addBacklink = (to: WikiPage, from: WikiPage) => {
    if (to === from) return;
    const set = backlinks.get(to.rel);
    if (set) set.add(from.rel);
    else backlinks.set(to.rel, new Set([from.rel]));
  };
  for (const page of byRel.values()) {
    const out = new Set<string>();
    const dangling = new Set<string>();
    for (const name of page.linkNames) {
      if (bookIdOfTarget(name) !== null) continue;
      const target = resolve(name, page.type);
      if (!target) dangling.add(name);
      else {
        out.add(target.rel);
        addBacklink(target, page);
      }
    }
    page.outLinks = [...out];
    page.danglingLinks = [...dangling];
    for (const field of RELATION_FIELDS)
      for (const name of page.relations[field]) {
        const target = resolve(name, page.type);
        if (target) addBacklink(target, page);
      }
  }
  // Every backlink list is sorted by the same order of paths: the paths are compared once,
  // and the lists are sorted by rank (paths the order holds equal share one, and keep the
  // order they were found in).
  const ranks = new Map<string, number>();
  const ordered = [...byRel.keys()].sort(compareDefault);
  ordered.forEach((rel, i) => {
    const previous = ordered[i - 1];
    ranks.set(
      rel,
      previous !== undefined && compareDefault(previous, rel) === 0 ? ranks.get(previous)! : i,
    );
  });
  const byRank = (a: string, b: string) => ranks.get(a)! - ranks.get(b)!;
  for (const [rel, set] of backlinks) index.backlinks.set(rel, [...set].sort(byRank));
  return index;
}

function recordOf(page: WikiPage): WikiPageRecord {
  const record: Partial<WikiPage> = { ...page };
  delete record.outLinks;
  delete record.danglingLinks;
  return record as WikiPageRecord;
}

// The index with one page read again (or added); links are resolved again throughout.
export function updateIndexPage(
  index: WikiIndex,
  rel: string,
  text: string,
  mtimeMs: number | null,
): WikiIndex {
  if (pageTypeOf(rel) === null) return index;
  const fresh = buildPageRecord(rel, text, mtimeMs);
  const records: (WikiPageRecord | FailedPageRecord)[] = [];
  let replaced = false;
  for (const page of index.byRel.values()) {
    if (page.rel === rel) {
      records.push(fresh);
      replaced = true;
    } else records.push(recordOf(page));
  }
  if (!replaced) records.push(fresh);
  for (const failed of index.readFailures)
    if (failed !== rel) records.push({ rel: failed, failed: true });
  return buildWikiIndex(records);
}
