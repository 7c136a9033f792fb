// The in-memory index of a knowledge-base folder: every page with its links resolved,
// backlinks, and the source pages of each library book. It is never stored: the outside
// agent edits the same files, so it is rebuilt from the folder.
import pLimit from "p-limit";
import type { WikiEntry } from "../wiki-folder";
import { pageTypeOf } from "../page/page-type";
import type { WikiIndex } from "./build-index";
import { defaultIndexBuilder, type IndexBuilder } from "./index-builder";
import type { WikiPageRecord } from "./page-record";

export { buildWikiIndex, emptyWikiIndex, updateIndexPage, type WikiIndex } from "./build-index";

export interface WikiPageSource {
  listTree(): Promise<WikiEntry[]>;
  // The pages' texts in the order asked; null where a read failed.
  readFiles(rels: string[]): Promise<(string | null)[]>;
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

// Starts the workers that parse pages while a folder is being chosen: they are ready by the
// time its pages arrive.
export function prepareIndexing(): void {
  defaultIndexBuilder().prepare();
}

export const emptyLoadedFolder = (): LoadedFolder => ({ pages: new Map(), index: null });

// Pages a view shows before the whole folder is indexed: their records, with their places
// in the listing, as soon as they are parsed.
export interface EarlyPages {
  wanted(rel: string): boolean;
  onParsed(parsed: { at: number; record: WikiPageRecord }[]): void;
  // Called once every page wanted is handed over: the rest of the folder is read when it
  // settles, so that the view can draw them without the rest's reads and parsing.
  allParsed(): Promise<void>;
}

// Pages per read call at most, and batches under way at once (read or being parsed): a few
// calls read thousands of pages, each answer is small enough to take in without holding up
// the page, and answers come no faster than the workers parse them. Fewer pages are shared
// out over as many batches as are under way at once, so that all the workers parse them.
const PAGES_PER_READ = 200;
const READS_AT_ONCE = 4;

// Lists the folder and reads every page. With `loaded` (what the previous load of the same
// folder read), a page whose listing time is unchanged is not read again, and a folder
// where nothing changed keeps its index; `loaded` is brought up to date when the load
// succeeds. A topic document that breaks its format fails the whole load. Pages are read
// in batches and parsed as each batch arrives, by `builder` (in workers where there are any).
// With `early`, the pages it wants are read first, and handed to it as each batch is parsed;
// the rest once it lets them.
export async function loadWikiIndex(
  source: WikiPageSource,
  loaded?: LoadedFolder,
  builder: IndexBuilder = defaultIndexBuilder(),
  early?: EarlyPages,
): Promise<WikiIndex> {
  const entries = (await source.listTree()).filter(
    (e) => !e.isDir && pageTypeOf(e.relPath) !== null,
  );
  const pages: [string, LoadedPage | null][] = entries.map((entry) => {
    const known = loaded?.pages.get(entry.relPath);
    return [
      entry.relPath,
      known && entry.mtimeMs !== null && known.mtimeMs === entry.mtimeMs ? known : null,
    ];
  });
  // Indices into entries, which pages follows one to one.
  const toRead = entries.map((_, i) => i).filter((i) => pages[i]![1] === null);
  const first = early ? toRead.filter((i) => early.wanted(entries[i]!.relPath)) : [];
  const rest = early ? toRead.filter((i) => !early.wanted(entries[i]!.relPath)) : toRead;
  const limit = pLimit(READS_AT_ONCE);
  const load = builder.begin();
  const readAll = (indices: number[], handOver?: EarlyPages["onParsed"]) => {
    const size = Math.min(PAGES_PER_READ, Math.ceil(indices.length / READS_AT_ONCE));
    const batches: number[][] = [];
    for (let at = 0; at < indices.length; at += size) batches.push(indices.slice(at, at + size));
    return Promise.all(
      batches.map((batch) =>
        limit(async () => {
          const rels = batch.map((i) => entries[i]!.relPath);
          const texts = await source.readFiles(rels).catch(() => rels.map(() => null));
          const read = batch.flatMap((i, k) => {
            // A page the answer leaves out counts as a failed read.
            const text = texts[k] ?? null;
            return text === null ? [] : [{ at: i, text, mtimeMs: entries[i]!.mtimeMs }];
          });
          const records = await load.records(
            read.map((p) => ({ rel: entries[p.at]!.relPath, text: p.text, mtimeMs: p.mtimeMs })),
          );
          read.forEach((p, k) => {
            pages[p.at] = [
              entries[p.at]!.relPath,
              // The builder gives one record per page, in order.
              { mtimeMs: p.mtimeMs, text: p.text, record: records[k]! },
            ];
          });
          handOver?.(read.map((p, k) => ({ at: p.at, record: records[k]! })));
        }),
      ),
    );
  };
  try {
    if (early) {
      await readAll(first, (parsed) => early.onParsed(parsed));
      await early.allParsed();
    }
    await readAll(rest);
    const unchanged =
      loaded?.index != null &&
      pages.length === loaded.pages.size &&
      pages.every(([rel, page]) => page !== null && page === loaded.pages.get(rel));
    const index = unchanged
      ? loaded.index!
      : await load.index(
          pages.map(([rel, page]) => (page ? page.record : { rel, failed: true as const })),
        );
    if (loaded) {
      loaded.pages = new Map();
      for (const [rel, page] of pages) if (page) loaded.pages.set(rel, page);
      loaded.index = index;
    }
    return index;
  } finally {
    load.end();
  }
}
