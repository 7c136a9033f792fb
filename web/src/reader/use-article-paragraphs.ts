// The article's paragraphs and the reading place among them: after each new content its
// formulas are drawn and its paragraphs numbered and watched, the one being read is reported
// as progress, and the saved place is brought back once per view (by whichever body shows it).
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { useLatest } from "@/lib/use-latest";
import { hasMathDelimiters, renderArticleMath } from "./article-math";
import { PARAGRAPHS, PARA_ATTRIBUTE, observeParagraphs } from "./article-paragraphs";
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
  // For a long text's body: the saved paragraph, and the once-per-view claim on restoring it.
  textRestoreTo: number | null;
  takeRestore(): boolean;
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

  const onProgressRef = useLatest(onProgress);
  useEffect(() => {
    onProgressRef.current(formatParaPosition(current), Math.round((current / count) * 100));
  }, [current, count, onProgressRef]);

  const restored = useRef(false);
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
    const saved = parsePosition(savedPosition);
    if (!restored.current && content !== "" && saved.type === "para") {
      restoreTimer = setTimeout(() => {
        restored.current = true;
        const el = root.querySelector<HTMLElement>(`[${PARA_ATTRIBUTE}="${saved.para}"]`);
        if (el) area.scrollTop += el.getBoundingClientRect().top - area.getBoundingClientRect().top;
      }, RESTORE_DELAY_MS);
    }

    return () => {
      observer?.disconnect();
      if (restoreTimer !== null) clearTimeout(restoreTimer);
    };
    // The saved position is read once per view; a later save must not scroll the article.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [content]);

  const textRestoreTo = useMemo(() => {
    const saved = parsePosition(savedPosition);
    return text !== null && text.count > 0 && saved.type === "para" ? saved.para : null;
    // Read once per content, like the saved position above.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text]);
  // The restore happens once per view, whichever body does it.
  const takeRestore = useCallback(() => {
    if (restored.current) return false;
    restored.current = true;
    return true;
  }, []);

  return { place, setCurrent, textRestoreTo, takeRestore };
}
