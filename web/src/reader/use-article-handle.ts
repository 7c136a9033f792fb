// What the reader shell asks of the article view: a jump to a paragraph (highlighted where it
// lands), the highlight's removal, and the reading place.
import { useCallback, useImperativeHandle, type Ref, type RefObject } from "react";
import type { ArticleTextBodyHandle } from "./ArticleTextBody";
import { JUMP_CLASS, PARA_ATTRIBUTE } from "./article-paragraphs";
import { formatParaPosition, parsePosition } from "./positions";
import type { NonEpubReaderHandle } from "./types";
import type { ArticlePlace } from "./use-article-paragraphs";

export function useArticleHandle(
  ref: Ref<NonEpubReaderHandle> | undefined,
  areaRef: RefObject<HTMLDivElement | null>,
  contentRef: RefObject<HTMLDivElement | null>,
  // The long-text body, when it is the one shown.
  textRef: RefObject<ArticleTextBodyHandle | null>,
  place: RefObject<ArticlePlace>,
): void {
  const removeHighlight = useCallback(() => {
    textRef.current?.removeHighlight();
    for (const el of areaRef.current?.querySelectorAll(`.${JUMP_CLASS}`) ?? [])
      el.classList.remove(JUMP_CLASS);
  }, [textRef, areaRef]);

  useImperativeHandle(
    ref,
    () => ({
      jumpTo(position) {
        const parsed = parsePosition(position);
        if (parsed.type !== "para") return;
        if (textRef.current) {
          textRef.current.jumpTo(parsed.para);
          return;
        }
        const el = contentRef.current?.querySelector<HTMLElement>(
          `[${PARA_ATTRIBUTE}="${parsed.para}"]`,
        );
        if (!el) return;
        removeHighlight();
        el.scrollIntoView({ behavior: "smooth", block: "center" });
        el.classList.add(JUMP_CLASS);
      },
      removeHighlight,
      getProgress: () => Math.round((place.current.current / place.current.count) * 100),
      getCurrentPosition: () => formatParaPosition(place.current.current),
    }),
    [removeHighlight, textRef, contentRef, place],
  );
}
