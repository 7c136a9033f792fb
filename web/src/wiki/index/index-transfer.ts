// The index as the index worker hands it to the page: only what the pages' records do not
// already hold there, each page named by its place in the list of records the index was
// built from, in a few flat arrays. Taking in a whole index copied page by page held the page
// up for a second at thousands of pages; these arrays cost next to nothing to pass.
import type { PageType } from "../page/page-type";
import type { WikiIndex } from "./build-index";
import {
  isFailedRecord,
  type FailedPageRecord,
  type WikiPage,
  type WikiPageRecord,
} from "./page-record";

export interface PackedIndex {
  // Each type's pages in the index's order.
  byType: Record<PageType, Int32Array>;
  // Per place, the places its out links lead to (places outStart[i] to outStart[i + 1] of
  // outTargets), and likewise its dangling link names.
  outStart: Int32Array;
  outTargets: Int32Array;
  danglingStart: Int32Array;
  dangling: string[];
  // The pages that have backlinks, in the index's order, and the places of their backlinks.
  backTargets: Int32Array;
  backStart: Int32Array;
  backSources: Int32Array;
  bookIdToSources: Map<string, string[]>;
  bookIdToSource: Map<string, string>;
  warnings: string[];
  readFailures: string[];
}

type IndexRecord = WikiPageRecord | FailedPageRecord;

// Throws when two records share a path, which no listing gives: places would be ambiguous.
export function packIndex(index: WikiIndex, records: IndexRecord[]): PackedIndex {
  const places = new Map<string, number>();
  records.forEach((record, i) => places.set(record.rel, i));
  if (places.size !== records.length) throw new Error("two pages share a path");
  const placeOf = (rel: string) => places.get(rel)!;
  const placesOf = (pages: WikiPage[]) => Int32Array.from(pages, (p) => placeOf(p.rel));

  const outStart = new Int32Array(records.length + 1);
  const danglingStart = new Int32Array(records.length + 1);
  const outTargets: number[] = [];
  const dangling: string[] = [];
  records.forEach((record, i) => {
    const page = index.byRel.get(record.rel);
    if (page && !isFailedRecord(record)) {
      for (const rel of page.outLinks) outTargets.push(placeOf(rel));
      dangling.push(...page.danglingLinks);
    }
    outStart[i + 1] = outTargets.length;
    danglingStart[i + 1] = dangling.length;
  });

  const backTargets = new Int32Array(index.backlinks.size);
  const backStart = new Int32Array(index.backlinks.size + 1);
  const backSources: number[] = [];
  let k = 0;
  for (const [rel, sources] of index.backlinks) {
    backTargets[k] = placeOf(rel);
    for (const source of sources) backSources.push(placeOf(source));
    backStart[++k] = backSources.length;
  }

  const { question, source, concept, entity, output } = index.byType;
  return {
    byType: {
      question: placesOf(question),
      source: placesOf(source),
      concept: placesOf(concept),
      entity: placesOf(entity),
      output: placesOf(output),
    },
    outStart,
    outTargets: Int32Array.from(outTargets),
    danglingStart,
    dangling,
    backTargets,
    backStart,
    backSources: Int32Array.from(backSources),
    bookIdToSources: index.bookIdToSources,
    bookIdToSource: index.bookIdToSource,
    warnings: index.warnings,
    readFailures: index.readFailures,
  };
}

// The arrays a packed index can hand over instead of copying.
export function packedBuffers(packed: PackedIndex): ArrayBuffer[] {
  const arrays = [
    ...Object.values(packed.byType),
    packed.outStart,
    packed.outTargets,
    packed.danglingStart,
    packed.backTargets,
    packed.backStart,
    packed.backSources,
  ];
  return arrays.map((a) => a.buffer as ArrayBuffer);
}

// The longest stretch of unpacking before the page gets its turn again (ms).
const SLICE_MS = 8;

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// The index packIndex packed, from the same records (or copies of them), as buildWikiIndex
// built it: its pages, maps and lists in the same order. Unpacked a slice at a time.
export async function unpackIndex(packed: PackedIndex, records: IndexRecord[]): Promise<WikiIndex> {
  let sliceStart = performance.now();
  const due = () => performance.now() - sliceStart > SLICE_MS;
  const pause = async () => {
    await yieldToPage();
    sliceStart = performance.now();
  };
  const relAt = (place: number) => records[place]!.rel;
  const pages = new Array<WikiPage | undefined>(records.length);
  const byRel = new Map<string, WikiPage>();
  for (let i = 0; i < records.length; i++) {
    const record = records[i]!;
    if (!isFailedRecord(record)) {
      const outLinks: string[] = [];
      for (let j = packed.outStart[i]!; j < packed.outStart[i + 1]!; j++)
        outLinks.push(relAt(packed.outTargets[j]!));
      const danglingLinks = packed.dangling.slice(
        packed.danglingStart[i],
        packed.danglingStart[i + 1],
      );
      const page: WikiPage = { ...record, outLinks, danglingLinks };
      pages[i] = page;
      byRel.set(page.rel, page);
    }
    if (due()) await pause();
  }
  const backlinks = new Map<string, string[]>();
  for (let k = 0; k < packed.backTargets.length; k++) {
    const sources: string[] = [];
    for (let j = packed.backStart[k]!; j < packed.backStart[k + 1]!; j++)
      sources.push(relAt(packed.backSources[j]!));
    backlinks.set(relAt(packed.backTargets[k]!), sources);
    if (due()) await pause();
  }
  const pagesAt = (places: Int32Array) => Array.from(places, (place) => pages[place]!);
  const { question, source, concept, entity, output } = packed.byType;
  return {
    byRel,
    byType: {
      question: pagesAt(question),
      source: pagesAt(source),
      concept: pagesAt(concept),
      entity: pagesAt(entity),
      output: pagesAt(output),
    },
    backlinks,
    bookIdToSources: packed.bookIdToSources,
    bookIdToSource: packed.bookIdToSource,
    warnings: packed.warnings,
    readFailures: packed.readFailures,
  };
}
