// The map's input for the current root: the graph of the page index, with the titles of the
// books its pages rest on looked up in the library.
import { useEffect, useMemo, useState } from "react";
import { useStore } from "@/lib/store";
import { wikiIndexStore } from "../wiki-index-store";
import { wikiTreeStore } from "../wiki-tree-store";
import { emptyWikiIndex } from "../index/wiki-index";
import {
  buildKnowledgeGraph,
  referencedBookIds,
  type BookDigestLike,
  type KnowledgeGraph,
} from "./graph";

export type BookLookup = (ids: string[]) => Promise<BookDigestLike[]>;

export const BOOKS_FAILED = "原书信息读取失败，请重新打开地图重试";
export const PAGES_FAILED = "部分知识页读取失败，地图暂不完整，已保留原位置";

export interface GraphSource {
  graph: KnowledgeGraph;
  root: string | null;
  loading: boolean;
  error: string | null;
  canPrune: boolean;
}

const EMPTY_INDEX = emptyWikiIndex();

export function useKnowledgeGraphSource(lookupBooks: BookLookup): GraphSource {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const index = useStore(wikiIndexStore, (s) => s.index);
  const indexedRoot = useStore(wikiIndexStore, (s) => s.indexedRoot);
  const indexLoading = useStore(wikiIndexStore, (s) => s.loading);
  const indexError = useStore(wikiIndexStore, (s) => s.error);
  const current = root !== null && indexedRoot === root;
  const shown = current ? index : EMPTY_INDEX;

  const idsKey = useMemo(() => JSON.stringify(referencedBookIds(shown)), [shown]);
  const [books, setBooks] = useState<{
    key: string;
    digests: BookDigestLike[];
    failed: boolean;
  } | null>(null);
  useEffect(() => {
    let live = true;
    const ids = JSON.parse(idsKey) as string[];
    lookupBooks(ids).then(
      (digests) => live && setBooks({ key: `${root}\u0000${idsKey}`, digests, failed: false }),
      (error: unknown) => {
        console.warn("[knowledgeMap] book lookup failed", error);
        if (live) setBooks({ key: `${root}\u0000${idsKey}`, digests: [], failed: true });
      },
    );
    return () => {
      live = false;
    };
  }, [root, idsKey, lookupBooks]);

  const booksReady = books !== null && books.key === `${root}\u0000${idsKey}`;
  const digests = booksReady ? books.digests : null;
  const graph = useMemo(() => buildKnowledgeGraph(shown, digests ?? []), [shown, digests]);
  const loading = indexError === null && (!current || !booksReady);
  const error =
    indexError ??
    (current && shown.readFailures.length > 0 ? PAGES_FAILED : null) ??
    (booksReady && books.failed ? BOOKS_FAILED : null);
  return {
    graph,
    root,
    loading,
    error,
    canPrune: current && !indexLoading && !loading && error === null,
  };
}
