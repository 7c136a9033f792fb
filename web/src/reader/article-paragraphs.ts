// The article view's paragraphs: which elements count, the class of the one a jump landed
// on, and the observer that tells which one is being read.
export const PARAGRAPHS = "p, h1, h2, h3, h4, h5, h6, li, blockquote";
export const JUMP_CLASS = "article-jump-highlight";
export const PARA_ATTRIBUTE = "data-para-index";

// Reports the paragraph that became at least half visible (the last of several in one
// report). A paragraph taller than the view can never be half visible; one covering half
// the view counts too. Null where the web view has no such observer.
export function observeParagraphs(
  area: HTMLElement,
  onSeen: (para: number) => void,
): IntersectionObserver | null {
  if (typeof IntersectionObserver === "undefined") return null;
  return new IntersectionObserver(
    (entries) => {
      let seen: number | null = null;
      for (const e of entries) {
        if (!e.isIntersecting) continue;
        const rootHeight = e.rootBounds?.height ?? 0;
        if (
          e.intersectionRatio >= 0.5 ||
          (rootHeight > 0 && e.intersectionRect.height >= rootHeight / 2)
        )
          seen = Number((e.target as HTMLElement).getAttribute(PARA_ATTRIBUTE));
      }
      if (seen !== null && Number.isFinite(seen)) onSeen(seen);
    },
    { root: area, threshold: [0, 0.25, 0.5, 0.75, 1] },
  );
}
