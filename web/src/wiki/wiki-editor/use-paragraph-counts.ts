// How many citable paragraphs each listed page has, read once per page for the life of the
// component and only while the pages are listed.
import { useEffect, useRef, useState } from "react";
import { listCitableParagraphs } from "../page/block-ids";
import type { SuggestedPage } from "./link-suggestions";
import { readPageCached } from "./page-text-cache";

export function useParagraphCounts(
  root: string | null,
  pages: readonly SuggestedPage[],
  listed: boolean,
): Map<string, number> {
  const [counts, setCounts] = useState<Map<string, number>>(new Map());
  const asked = useRef(new Set<string>());
  useEffect(() => {
    if (root === null || !listed) return;
    for (const page of pages) {
      if (asked.current.has(page.rel)) continue;
      asked.current.add(page.rel);
      readPageCached(root, page.rel).then(
        (text) =>
          setCounts((known) => new Map(known).set(page.rel, listCitableParagraphs(text).length)),
        () => {},
      );
    }
  }, [root, pages, listed]);
  return counts;
}
