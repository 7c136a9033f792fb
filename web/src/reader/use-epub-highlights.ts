// The marks of saved selections on the book's pages, one for each range however often it is
// added, and where a mark stands in the reader's container.
import { useCallback, useRef, type RefObject } from "react";
import type { Rendition } from "epubjs";
import { rangeRectIn } from "./epub-internals";

const HIGHLIGHT_STYLE = { fill: "#fef08a", "fill-opacity": "0.5" };

export interface HighlightRect {
  x: number;
  y: number;
  yBottom: number;
}

export function useEpubHighlights(
  renditionRef: RefObject<Rendition | null>,
  containerRef: RefObject<HTMLElement | null>,
) {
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

  const removeHighlight = useCallback(
    (cfi: string) => {
      try {
        renditionRef.current?.annotations.remove(cfi, "highlight");
      } catch {
        // nothing to remove
      }
      marked.current.delete(cfi);
    },
    [renditionRef],
  );

  const getHighlightRect = useCallback(
    (cfi: string): HighlightRect | null => {
      const rect = rangeRectIn(renditionRef.current, containerRef.current, cfi);
      if (!rect) return null;
      return { x: rect.left + rect.width / 2, y: rect.top, yBottom: rect.bottom };
    },
    [renditionRef, containerRef],
  );

  // The marks went with the rendition that drew them.
  const forgetHighlights = useCallback(() => marked.current.clear(), []);

  return { addHighlight, removeHighlight, getHighlightRect, forgetHighlights };
}
