// A selection ended in the article view is reported at the paragraph being read.
import { useCallback, type RefObject } from "react";
import { formatParaPosition } from "./positions";
import { selectionInfoIn } from "./selection-rect";
import type { SelectionInfo } from "./types";
import type { ArticlePlace } from "./use-article-paragraphs";

// The mouse-up handler of the view's scrolling area.
export function useArticleSelection(
  areaRef: RefObject<HTMLDivElement | null>,
  place: RefObject<ArticlePlace>,
  onSelect: (selection: SelectionInfo) => void,
): () => void {
  return useCallback(() => {
    const area = areaRef.current;
    if (!area) return;
    const info = selectionInfoIn(area, formatParaPosition(place.current.current));
    if (info) onSelect(info);
  }, [areaRef, place, onSelect]);
}
