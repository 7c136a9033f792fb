// The article's paragraphs and the reading place among them: after each new content its
// formulas are drawn and its paragraphs numbered and watched, the saved place is brought back
// once per view (by whichever body shows it), and from then on the one being read is reported
// as progress.
import { useCallback, useEffect, useState, type RefObject } from "react";
import { useLatest } from "@/lib/use-latest";
import { hasMathDelimiters, renderArticleMath } from "./article-math";
import { PARAGRAPHS, PARA_ATTRIBUTE, observeParagraphs } from "./article-paragraphs";
import { placeParagraph } from "./paragraph-placement";
import { formatParaPosition, parsePosition } from "./positions";
import type { TextParagraphs } from "./text-paragraphs";

const RESTORE_DELAY_MS = 100;

export interface ArticlePlace {
  current: number;
  count: number;
}

export interface ArticleParagraphs {
  // The place as last drawn, for handlers that run between renders.
  place: RefObject<ArticlePlace>;
  // The paragraph being read, as a body reports it.
  setCurrent(para: number): void;
  // For a long text's body: the saved paragraph while it is still to be brought back, and the
  // word that it is back (landed) or will not come.
  textRestoreTo: number | null;
  onTextRestored(landed: boolean): void;
}

export function useArticleParagraphs(
  content: string | null,
  text: TextParagraphs | null,
  savedPosition: string | undefined,
  contentRef: RefObject<HTMLDivElement | null>,
  areaRef: RefObject<HTMLDivElement | null>,
  onProgress: (position: string, percent: number) => void,
): ArticleParagraphs {
  const [seen, setCurrent] = useState(0);
  const [htmlCount, setCount] = useState(1);
  // A long text's paragraphs are counted as it is split.
  const count = text !== null ? Math.max(text.count, 1) : htmlCount;
  const current = Math.min(seen, count - 1);
  const place = useLatest({ current, count });

  // The place saved when the view opened: what is saved while it loads never moves it.
  const [saved] = useState(() => {
    const position = parsePosition(savedPosition);
    return position.type === "para" ? position.para : null;
  });
  // Whether the restore has ended: landed, its paragraph gone, or the reader scrolled first.
  const [restored, setRestored] = useState(false);
  const restoredNow = useLatest(restored);
  const endRestore = useCallback((landedAt: number | null) => {
    if (landedAt !== null) setCurrent(landedAt);
    setRestored(true);
  }, []);

  // Until the saved place is back in view, or will not come (none saved, nothing shown, the
  // restore ended), the paragraph seen is not the reader's place and is not reported: a report
  // would replace the saved one.
  const loaded = content !== null || text !== null;
  const settled = restored || (loaded && (saved === null || content === "" || text?.count === 0));

  const onProgressRef = useLatest(onProgress);
  useEffect(() => {
    if (settled)
      onProgressRef.current(formatParaPosition(current), Math.round((current / count) * 100));
  }, [settled, current, count, onProgressRef]);

  useEffect(() => {
    const root = contentRef.current;
    const area = areaRef.current;
    if (content === null || !root || !area) return;

    if (hasMathDelimiters(content)) renderArticleMath(root);

    // The header sits outside the content element, so it is never numbered.
    const list = [...root.querySelectorAll<HTMLElement>(PARAGRAPHS)];
    list.forEach((el, i) => el.setAttribute(PARA_ATTRIBUTE, String(i)));
    setCount(Math.max(list.length, 1));
    setCurrent((c) => Math.min(c, Math.max(list.length - 1, 0)));

    const observer = list.length > 0 ? observeParagraphs(area, setCurrent) : null;
    for (const el of list) observer?.observe(el);

    let restoreTimer: ReturnType<typeof setTimeout> | null = null;
    let stopRestore = () => {};
    if (!restoredNow.current && content !== "" && saved !== null) {
      restoreTimer = setTimeout(() => {
        const el = list[saved];
        if (!el) endRestore(null);
        else
          stopRestore = placeParagraph(area, {
            find: () => el,
            how: "top",
            done: (landed) => endRestore(landed ? saved : null),
          });
      }, RESTORE_DELAY_MS);
    }

    return () => {
      observer?.disconnect();
      if (restoreTimer !== null) clearTimeout(restoreTimer);
      stopRestore();
    };
    // The saved place is read once per view; a later save must not scroll the article.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [content]);

  const textRestoreTo = text !== null && !settled ? saved : null;
  const onTextRestored = useCallback(
    (landed: boolean) => endRestore(landed ? saved : null),
    [endRestore, saved],
  );

  return { place, setCurrent, textRestoreTo, onTextRestored };
}
