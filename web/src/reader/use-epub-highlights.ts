// The marks of saved selections on the book's pages, one for each range however often it is
// added.
import { useCallback, useRef, type RefObject } from "react";
import type { Rendition } from "epubjs";

const HIGHLIGHT_STYLE = { fill: "#fef08a", "fill-opacity": "0.5" };

export function useEpubHighlights(renditionRef: RefObject<Rendition | null>) {
  const marked = useRef(new Map<string, string>());

  // A range already marked keeps its one mark: the marks would stack otherwise.
  const addHighlight = useCallback(
    (cfi: string, id: string) => {
      const rendition = renditionRef.current;
      if (!rendition || !cfi || marked.current.has(cfi)) return;
      try {
        rendition.annotations.highlight(cfi, { id }, undefined, "hl", HIGHLIGHT_STYLE);
        marked.current.set(cfi, id);
      } catch {
        // a range that no longer exists in the book is not marked
      }
    },
    [renditionRef],
  );

  // The marks went with the rendition that drew them.
  const forgetHighlights = useCallback(() => marked.current.clear(), []);

  return { addHighlight, forgetHighlights };
}
