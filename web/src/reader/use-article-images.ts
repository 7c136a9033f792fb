// The article's images as the view shows them: remote images of a stored article switched to
// their local copies once those exist, and hotlink-protected ones fetched through the shell.
import { useEffect, type RefObject } from "react";
import {
  articleImagesSettled,
  hasRemoteImages,
  localizeArticleImages,
  localizedImageSources,
} from "@/import/article/article-images";
import { getContentRawText } from "@/library/library-repository";
import { logFailure } from "@/lib/log-failure";
import { appFetch, isDesktopApp } from "@/lib/shell";
import { isHotlinkProtectedImage } from "./article-html";

// A stored article with remote images gets local copies; once they are there, the images
// shown switch to them where they stand (the reading place, selection and highlight stay).
export function useLocalImages(
  bookId: string,
  sourceUrl: string | undefined,
  stored: string,
  contentRef: RefObject<HTMLDivElement | null>,
): void {
  useEffect(() => {
    if (!hasRemoteImages(stored)) return;
    let alive = true;
    void localizeArticleImages(bookId, sourceUrl);
    // Also when the import's own run was already going: this view waits for that one.
    articleImagesSettled(bookId)
      .then(() => getContentRawText(bookId))
      .then((now) => {
        if (!alive) return;
        const local = localizedImageSources(stored, now);
        for (const img of contentRef.current?.querySelectorAll("img") ?? []) {
          const to = local.get(img.getAttribute("src")?.trim() ?? "");
          if (to) img.setAttribute("src", to);
        }
      })
      .catch(logFailure("[reader]", "showing the localised images"));
    return () => {
      alive = false;
    };
  }, [bookId, sourceUrl, stored, contentRef]);
}

// After each new content, an image its site serves only to its own pages is fetched by the
// shell and shown from memory, released when the content goes.
export function useHotlinkedImages(
  content: string | null,
  contentRef: RefObject<HTMLDivElement | null>,
): void {
  useEffect(() => {
    const root = contentRef.current;
    if (content === null || !root || !isDesktopApp()) return;
    const released: string[] = [];
    let alive = true;
    for (const img of root.querySelectorAll("img")) {
      const src = img.getAttribute("data-src") || img.getAttribute("src") || "";
      if (!isHotlinkProtectedImage(src)) continue;
      appFetch(src, { method: "GET" })
        .then(async (res) => {
          if (!res.ok) return;
          const blob = await res.blob();
          if (!alive) return;
          const url = URL.createObjectURL(blob);
          released.push(url);
          img.src = url;
        })
        // The image stays as the page gave it.
        .catch(() => {});
    }
    return () => {
      alive = false;
      for (const url of released) URL.revokeObjectURL(url);
    };
  }, [content, contentRef]);
}
