// What "[[" offers: pages ranked by their titles against the typed query and, on a topic
// page, the library's books with the knowledge pages made from each of them.
import { relatedPagesOfBook } from "../index/queries";
import type { WikiIndex } from "../index/wiki-index";
import type { PageType } from "../page/page-type";
import type { LibraryBookRef } from "./page-context";

export interface SuggestedPage {
  rel: string;
  title: string;
  type: PageType;
  mtimeMs?: number | null;
}

export type ReferenceGroup = "原书" | "来源笔记" | "概念" | "实体";

export interface LinkReference {
  target: string;
  title: string;
  type: PageType | "book";
  bookId?: string;
  group?: ReferenceGroup;
}

export type SuggestionItem =
  | { kind: "page"; page: SuggestedPage; reference: LinkReference }
  | { kind: "book"; book: LibraryBookRef; entries: LinkReference[] };

export interface SuggestionLibrary {
  books: readonly LibraryBookRef[];
  index?: WikiIndex;
}

export const MAX_RANKED_PAGES = 8;

const normalQuery = (query: string) => query.trim().toLowerCase();

// One entry per path, a later one taking the earlier one's place.
function distinctByRel<P extends SuggestedPage>(pages: readonly P[]): P[] {
  const byRel = new Map<string, P>();
  for (const page of pages) byRel.set(page.rel, page);
  return [...byRel.values()];
}

// Titles starting with the query first, each part newest first; at most 8.
export function rankPages<P extends SuggestedPage>(pages: readonly P[], query: string): P[] {
  const q = normalQuery(query);
  const matching = distinctByRel(pages).filter((p) => p.title.toLowerCase().includes(q));
  const time = (p: P) => p.mtimeMs ?? 0;
  const leads = (p: P) => p.title.toLowerCase().startsWith(q);
  return matching
    .map((page, order) => ({ page, order }))
    .sort(
      (a, b) =>
        Number(leads(b.page)) - Number(leads(a.page)) ||
        time(b.page) - time(a.page) ||
        a.order - b.order,
    )
    .slice(0, MAX_RANKED_PAGES)
    .map((e) => e.page);
}

const pageItem = (page: SuggestedPage): SuggestionItem => ({
  kind: "page",
  page,
  reference: { target: page.rel, title: page.title, type: page.type },
});

// The book itself, then its source notes, concepts and entities (never the page edited).
export function bookEntries(
  book: LibraryBookRef,
  index: WikiIndex | undefined,
  currentRel: string,
): LinkReference[] {
  const entries: LinkReference[] = [
    { target: `book:${book.id}`, title: book.title, type: "book", bookId: book.id, group: "原书" },
  ];
  if (!index) return entries;
  for (const group of relatedPagesOfBook(index, book.id))
    for (const page of group.pages)
      if (page.rel !== currentRel)
        entries.push({
          target: page.rel,
          title: page.title,
          type: page.type,
          bookId: book.id,
          group: group.label,
        });
  return entries;
}

export function linkSuggestionItems(
  pages: readonly SuggestedPage[],
  query: string,
  library: SuggestionLibrary | null | undefined,
  currentRel: string,
): SuggestionItem[] {
  const others = pages.filter((p) => p.rel !== currentRel);
  if (!library) return rankPages(others, query).map(pageItem);
  const topics = rankPages(
    others.filter((p) => p.type === "question"),
    query,
  ).map(pageItem);
  const q = normalQuery(query);
  const seen = new Set<string>();
  const books: SuggestionItem[] = [];
  for (const book of library.books) {
    if (seen.has(book.id)) continue;
    seen.add(book.id);
    const entries = bookEntries(book, library.index, currentRel);
    if (q !== "" && !entries.some((e) => e.title.toLowerCase().includes(q))) continue;
    books.push({ kind: "book", book, entries });
  }
  return [...topics, ...books];
}

// The picked reference as the link that replaces "[[" and the query.
export function referenceLink(reference: LinkReference) {
  return {
    type: "wikiLink",
    attrs: {
      raw: `[[${reference.target}|${reference.title}]]`,
      target: reference.target,
      alias: reference.title,
      bookId: reference.bookId ?? null,
      blockId: null,
    },
  };
}
