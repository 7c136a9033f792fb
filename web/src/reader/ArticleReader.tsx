// A stored web article (or an imported text) as one scrolling column, with paragraph
// positions. The HTML is sanitised again on every show: rows stored by older versions are
// outside input as much as a fresh page.
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type Ref,
} from "react";
import {
  articleImagesSettled,
  hasRemoteImages,
  localizeArticleImages,
  localizedImageSources,
} from "@/import/article/article-images";
import { sanitizeHtml } from "@/import/article/sanitize";
import type { LibraryBook, ReaderSettings } from "@/library/types";
import { logFailure } from "@/lib/log-failure";
import { appFetch, isDesktopApp, openExternalUrl } from "@/lib/shell";
import { articleLinkTarget, isHotlinkProtectedImage, textToArticleHtml } from "./article-html";
import { hasMathDelimiters, renderArticleMath } from "./article-math";
import "./article-reader.css";
import { formatParaPosition, parsePosition } from "./positions";
import { getContentRawText } from "@/library/library-repository";
import { READER_BACKGROUND, READER_FOREGROUND } from "./reader-theme";
import type { NonEpubReaderHandle, SelectionInfo } from "./types";
import { selectionInfoIn } from "./selection-rect";
import { youTubeVideoId } from "./video-id";
import { YouTubePlayer } from "./YouTubePlayer";

const PARAGRAPHS = "p, h1, h2, h3, h4, h5, h6, li, blockquote";
const HEADER_ATTRIBUTE = "data-article-header";
const JUMP_CLASS = "article-jump-highlight";
const RESTORE_DELAY_MS = 100;

const articleHtml = (text: string) =>
  sanitizeHtml(text.includes("<") ? text : textToArticleHtml(text));

export interface ArticleReaderProps {
  book: LibraryBook;
  settings: ReaderSettings;
  onProgress(position: string, percent: number): void;
  onSelect(selection: SelectionInfo): void;
  html?: string;
  header?: ReactNode;
  ref?: Ref<NonEpubReaderHandle>;
}

interface Loaded {
  // What is shown, and the stored text it was made from (empty for given html).
  content: string;
  stored: string;
}

// The content for a book, source address and given html; null while it loads.
function useArticleContent(book: LibraryBook, html: string | undefined): Loaded | null {
  const key = `${book.id}\n${book.sourceUrl ?? ""}\n${html ?? ""}`;
  const [loaded, setLoaded] = useState<({ key: string } & Loaded) | null>(null);
  const bookId = book.id;
  useEffect(() => {
    if (html !== undefined) return;
    let current = true;
    getContentRawText(bookId).then(
      (text) => current && setLoaded({ key, content: articleHtml(text), stored: text }),
      () => current && setLoaded({ key, content: "", stored: "" }),
    );
    return () => {
      current = false;
    };
  }, [key, bookId, html]);
  const given = useMemo(
    () => (html === undefined ? null : { content: articleHtml(html), stored: "" }),
    [html],
  );
  if (given !== null) return given;
  return loaded?.key === key ? loaded : null;
}

// A stored article with remote images gets local copies; once they are there, the images
// shown switch to them where they stand (the reading place, selection and highlight stay).
function useLocalImages(
  bookId: string,
  sourceUrl: string | undefined,
  stored: string,
  contentRef: React.RefObject<HTMLDivElement | null>,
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

export function ArticleReader({
  book,
  settings,
  onProgress,
  onSelect,
  html,
  header,
  ref,
}: ArticleReaderProps) {
  const loaded = useArticleContent(book, html);
  const content = loaded?.content ?? null;
  const areaRef = useRef<HTMLDivElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);
  useLocalImages(book.id, book.sourceUrl, loaded?.stored ?? "", contentRef);
  const [current, setCurrent] = useState(0);
  const [count, setCount] = useState(1);
  const state = useRef({ current: 0, count: 1 });
  useLayoutEffect(() => {
    state.current = { current, count };
  });

  const onProgressRef = useRef(onProgress);
  useLayoutEffect(() => {
    onProgressRef.current = onProgress;
  });
  useEffect(() => {
    onProgressRef.current(formatParaPosition(current), Math.round((current / count) * 100));
  }, [current, count]);

  // The header sits outside the content element, so it is never numbered.
  const paragraphs = useCallback(
    () => [...(contentRef.current?.querySelectorAll<HTMLElement>(PARAGRAPHS) ?? [])],
    [],
  );
  const removeHighlight = useCallback(() => {
    for (const el of areaRef.current?.querySelectorAll(`.${JUMP_CLASS}`) ?? [])
      el.classList.remove(JUMP_CLASS);
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      jumpTo(position) {
        const parsed = parsePosition(position);
        if (parsed.type !== "para") return;
        const el = contentRef.current?.querySelector<HTMLElement>(
          `[data-para-index="${parsed.para}"]`,
        );
        if (!el) return;
        removeHighlight();
        el.scrollIntoView({ behavior: "smooth", block: "center" });
        el.classList.add(JUMP_CLASS);
      },
      removeHighlight,
      getProgress: () => Math.round((state.current.current / state.current.count) * 100),
      getCurrentPosition: () => formatParaPosition(state.current.current),
    }),
    [removeHighlight],
  );

  // Links open in the system browser, never in the window.
  const onClick = useCallback(
    (event: React.MouseEvent) => {
      const link = (event.target as Element | null)?.closest?.("a");
      if (!link || !contentRef.current?.contains(link)) return;
      event.preventDefault();
      if (!isDesktopApp()) return;
      const href = link.getAttribute("href")?.trim();
      // A link the sanitiser stripped of its address has nowhere to go.
      const target = href ? articleLinkTarget(href, book.sourceUrl) : null;
      if (target) openExternalUrl(target).catch(logFailure("[reader]", "opening the link"));
    },
    [book.sourceUrl],
  );

  // After each new content: hotlinked images, formulas, paragraph numbers and the observer.
  const restored = useRef(false);
  const savedPosition = book.progress?.cfiPosition;
  useEffect(() => {
    const root = contentRef.current;
    const area = areaRef.current;
    if (content === null || !root || !area) return;
    const released: string[] = [];
    let alive = true;

    if (isDesktopApp()) {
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
    }

    if (hasMathDelimiters(content)) renderArticleMath(root);

    const list = paragraphs();
    list.forEach((el, i) => el.setAttribute("data-para-index", String(i)));
    setCount(Math.max(list.length, 1));
    setCurrent((c) => Math.min(c, Math.max(list.length - 1, 0)));

    let observer: IntersectionObserver | null = null;
    if (typeof IntersectionObserver !== "undefined" && list.length > 0) {
      observer = new IntersectionObserver(
        (entries) => {
          let seen: number | null = null;
          for (const e of entries) {
            if (!e.isIntersecting) continue;
            const rootHeight = e.rootBounds?.height ?? 0;
            // A paragraph taller than the view can never be half visible; covering half the
            // view counts too.
            if (
              e.intersectionRatio >= 0.5 ||
              (rootHeight > 0 && e.intersectionRect.height >= rootHeight / 2)
            )
              seen = Number((e.target as HTMLElement).dataset.paraIndex);
          }
          if (seen !== null && Number.isFinite(seen)) setCurrent(seen);
        },
        { root: area, threshold: [0, 0.25, 0.5, 0.75, 1] },
      );
      for (const el of list) observer.observe(el);
    }

    let restoreTimer: ReturnType<typeof setTimeout> | null = null;
    const saved = parsePosition(savedPosition);
    if (!restored.current && content !== "" && saved.type === "para") {
      restoreTimer = setTimeout(() => {
        restored.current = true;
        const el = root.querySelector<HTMLElement>(`[data-para-index="${saved.para}"]`);
        if (el) area.scrollTop += el.getBoundingClientRect().top - area.getBoundingClientRect().top;
      }, RESTORE_DELAY_MS);
    }

    return () => {
      alive = false;
      observer?.disconnect();
      if (restoreTimer !== null) clearTimeout(restoreTimer);
      for (const url of released) URL.revokeObjectURL(url);
    };
    // The saved position is read once per view; a later save must not scroll the article.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [content, paragraphs]);

  const onMouseUp = useCallback(() => {
    const area = areaRef.current;
    if (!area) return;
    const info = selectionInfoIn(area, formatParaPosition(state.current.current));
    if (info) onSelect(info);
  }, [onSelect]);

  const videoId = youTubeVideoId(book.sourceUrl);
  if (content === null)
    return (
      <div className="flex h-full items-center justify-center text-sm text-muted-foreground">
        正在加载文章…
      </div>
    );
  return (
    <div
      ref={areaRef}
      className="article-reader h-full overflow-y-auto"
      style={{ background: READER_BACKGROUND, color: READER_FOREGROUND }}
      onClick={onClick}
      onMouseUp={onMouseUp}
    >
      {videoId && <YouTubePlayer key={`${book.id}\n${videoId}`} videoId={videoId} />}
      <article
        className="prose mx-auto max-w-[720px] px-6 py-10"
        style={
          {
            fontFamily: settings.fontFamily,
            fontSize: settings.fontSize,
            "--tw-prose-body": READER_FOREGROUND,
            "--tw-prose-headings": READER_FOREGROUND,
            "--tw-prose-bold": READER_FOREGROUND,
            "--tw-prose-links": READER_FOREGROUND,
            "--tw-prose-quotes": READER_FOREGROUND,
          } as React.CSSProperties
        }
      >
        {header && (
          <div {...{ [HEADER_ATTRIBUTE]: "" }} className="not-prose mb-6">
            {header}
          </div>
        )}
        {content === "" ? (
          <p>暂无内容</p>
        ) : (
          <div ref={contentRef} dangerouslySetInnerHTML={{ __html: content }} />
        )}
      </article>
    </div>
  );
}
