// The in-memory index of a knowledge-base folder: every page with its links resolved,
// backlinks, and the source pages of each library book. It is never stored: the outside
// agent edits the same files, so it is rebuilt from the folder.
import pLimit from "p-limit";
import type { WikiEntry } from "../wiki-folder";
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
  const resolve = (name: string, from: PageType): WikiPage | null => {
    const { page, group } = lookupTarget(titles, name, from);
    if (group && group.length > 1 && !warned.has(name)) {
      warned.add(name);
      warnings.push(
        `「${name}」跨目录重名（${group.map((p) => p.rel).join(" / ")}），按同目录优先解析`,
      );
    }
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
  for (const [rel, set] of backlinks) index.backlinks.set(rel, [...set].sort(compareDefault));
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

export interface WikiPageSource {
  listTree(): Promise<WikiEntry[]>;
  readFile(rel: string): Promise<string>;
}

// A page as last read: a later load reuses it while the listing shows the same time.
export interface LoadedPage {
  mtimeMs: number | null;
  text: string;
  record: WikiPageRecord;
}

// What the last load of a folder read, and the index it built.
export interface LoadedFolder {
  pages: Map<string, LoadedPage>;
  index: WikiIndex | null;
}

export const emptyLoadedFolder = (): LoadedFolder => ({ pages: new Map(), index: null });

// Reads at once, so thousands of pages do not queue thousands of calls on the bridge.
const READS_AT_ONCE = 16;

// Lists the folder and reads every page. With `loaded` (what the previous load of the same
// folder read), a page whose listing time is unchanged is not read again, and a folder
// where nothing changed keeps its index; `loaded` is brought up to date when the load
// succeeds. A topic document that breaks its format fails the whole load.
export async function loadWikiIndex(
  source: WikiPageSource,
  loaded?: LoadedFolder,
): Promise<WikiIndex> {
  const entries = (await source.listTree()).filter(
    (e) => !e.isDir && pageTypeOf(e.relPath) !== null,
  );
  const limit = pLimit(READS_AT_ONCE);
  const pages = await Promise.all(
    entries.map(async (entry): Promise<[string, LoadedPage | null]> => {
      const known = loaded?.pages.get(entry.relPath);
      if (known && entry.mtimeMs !== null && known.mtimeMs === entry.mtimeMs)
        return [entry.relPath, known];
      const text = await limit(() => source.readFile(entry.relPath)).catch(() => null);
      if (text === null) return [entry.relPath, null];
      const record = buildPageRecord(entry.relPath, text, entry.mtimeMs);
      return [entry.relPath, { mtimeMs: entry.mtimeMs, text, record }];
    }),
  );
  const unchanged =
    loaded?.index != null &&
    pages.length === loaded.pages.size &&
    pages.every(([rel, page]) => page !== null && page === loaded.pages.get(rel));
  const index = unchanged
    ? loaded.index!
    : buildWikiIndex(
        pages.map(([rel, page]) => (page ? page.record : { rel, failed: true as const })),
      );
  if (loaded) {
    loaded.pages = new Map();
    for (const [rel, page] of pages) if (page) loaded.pages.set(rel, page);
    loaded.index = index;
  }
  return index;
}
