// Links in an article open in the system browser, never in the window.
import { useCallback, type MouseEvent, type RefObject } from "react";
import { logFailure } from "@/lib/log-failure";
import { isDesktopApp, openExternalUrl } from "@/lib/shell";
import { articleLinkTarget } from "./article-html";

// The click handler of the view around the article's content.
export function useArticleLinks(
  contentRef: RefObject<HTMLDivElement | null>,
  sourceUrl: string | undefined,
): (event: MouseEvent) => void {
  return useCallback(
    (event: MouseEvent) => {
      const link = (event.target as Element | null)?.closest?.("a");
      if (!link || !contentRef.current?.contains(link)) return;
      event.preventDefault();
      if (!isDesktopApp()) return;
      const href = link.getAttribute("href")?.trim();
      // A link the sanitiser stripped of its address has nowhere to go.
      const target = href ? articleLinkTarget(href, sourceUrl) : null;
      if (target) openExternalUrl(target).catch(logFailure("[reader]", "opening the link"));
    },
    [contentRef, sourceUrl],
  );
}
