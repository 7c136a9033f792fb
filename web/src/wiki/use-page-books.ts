// The library's titles of the books a page names, and of the other books with knowledge
// pages, which its materials may belong to.
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import type { WikiPage } from "./index/page-record";
import type { WikiIndex } from "./index/wiki-index";
import type { BookLookup } from "./map/use-graph-source";
import { bookIdsOfTargets } from "./page/wiki-links";
import type { LibraryBookRef } from "./wiki-editor/page-context";

// The books a page names: its book list, its own book and the books its links point to.
function referencedBooks(page: WikiPage | undefined): string[] {
  if (!page) return [];
  const ids = [
    ...page.bookIds,
    ...(page.bookId ? [page.bookId] : []),
    ...Object.values(page.referenceBooks),
    ...bookIdsOfTargets(page.linkNames),
  ];
  return [...new Set(ids)].sort();
}

export interface PageBooks {
  // The books last found, while a lookup for other books runs too.
  books: LibraryBookRef[];
  // The books found for the books now named; null until their lookup answers.
  current: LibraryBookRef[] | null;
  // What the editor offers to link: the books the page names, and the index.
  library: { books: LibraryBookRef[]; index: WikiIndex };
}

export function usePageBooks(
  page: WikiPage | undefined,
  index: WikiIndex,
  lookupBooks: BookLookup,
): PageBooks {
  const bookIds = referencedBooks(page);
  const lookupIds = [...new Set([...bookIds, ...index.bookIdToSources.keys()])].sort();
  const idsKey = lookupIds.join("\u0000");
  const [books, setBooks] = useState<{ key: string; list: LibraryBookRef[] } | null>(null);
  useEffect(() => {
    let live = true;
    const ids = idsKey === "" ? [] : idsKey.split("\u0000");
    lookupBooks(ids).then(
      (found) =>
        live && setBooks({ key: idsKey, list: found.map((b) => ({ id: b.id, title: b.title })) }),
      () => live && toast.error("资料库读取失败，请重新打开主题重试"),
    );
    return () => {
      live = false;
    };
  }, [idsKey, lookupBooks]);
  const referencedKey = bookIds.join("\u0000");
  const library = useMemo(() => {
    const named = new Set(referencedKey.split("\u0000"));
    return { books: (books?.list ?? []).filter((b) => named.has(b.id)), index };
  }, [books, index, referencedKey]);
  return {
    books: books?.list ?? [],
    current: books?.key === idsKey ? books.list : null,
    library,
  };
}
