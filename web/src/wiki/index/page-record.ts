// One page as the index holds it: its parsed front matter, summary and link names, and,
// once the whole folder is known, the pages its links resolve to.
import { parsePageMeta, type PageMeta } from "../page/page-meta";
import { pageSummary } from "../page/page-summary";
import { pageTitleOf, pageTypeOf, type PageType } from "../page/page-type";
import { parseTopicDocument } from "../page/topic-document";
import { extractLinkNames, referenceBooksOf } from "../page/wiki-links";

// The front matter's fields as `parsePageMeta` reads them, and what the index adds.
export interface WikiPage extends PageMeta {
  rel: string;
  type: PageType;
  title: string;
  // The listing's time; after a single-page update, the time of that update.
  mtimeMs: number | null;
  // Link target -> book id, for the links of a topic document made for a book.
  referenceBooks: Record<string, string>;
  summary: string;
  linkNames: string[];
  outLinks: string[];
  danglingLinks: string[];
  parseWarnings: string[];
}

// A page read but not yet resolved against the others.
export type WikiPageRecord = Omit<WikiPage, "outLinks" | "danglingLinks">;

// A page whose read failed.
export interface FailedPageRecord {
  rel: string;
  failed: true;
}

export const isFailedRecord = (r: WikiPageRecord | FailedPageRecord): r is FailedPageRecord =>
  "failed" in r;

// Throws for a topic document that breaks the format, like every reader of such a page.
export function buildPageRecord(rel: string, text: string, mtimeMs: number | null): WikiPageRecord {
  const type = pageTypeOf(rel);
  if (type === null) throw new Error(`not a page: ${rel}`);
  const document = parseTopicDocument(text);
  const { meta, body, warnings } = parsePageMeta(text);
  return {
    rel,
    type,
    title: pageTitleOf(rel),
    ...meta,
    mtimeMs,
    referenceBooks: document ? referenceBooksOf(document.doc) : {},
    summary: pageSummary(body),
    linkNames: extractLinkNames(body),
    parseWarnings: warnings,
  };
}
