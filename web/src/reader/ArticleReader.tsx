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
import { JUMP_CLASS, PARAGRAPHS, PARA_ATTRIBUTE, observeParagraphs } from "./article-paragraphs";
import "./article-reader.css";
import { ArticleTextBody, type ArticleTextBodyHandle } from "./ArticleTextBody";
import { TextParagraphs } from "./text-paragraphs";
import { formatParaPosition, parsePosition } from "./positions";
import { getContentRawText } from "@/library/library-repository";
import { READER_BACKGROUND, READER_FOREGROUND } from "./reader-theme";
import type { NonEpubReaderHandle, SelectionInfo } from "./types";
import { selectionInfoIn } from "./selection-rect";
import { youTubeVideoId } from "./video-id";
import { YouTubePlayer } from "./YouTubePlayer";

const HEADER_ATTRIBUTE = "data-article-header";
const RESTORE_DELAY_MS = 100;
// Plain texts at least this long are drawn around what is in view only.
const LONG_TEXT_UNITS = 100_000;

// What the view shows: sanitised HTML, or the paragraphs of a long plain text (which React
// escapes as it draws them, so the text's own markup never becomes elements).
type Shown = { html: string } | { paragraphs: TextParagraphs };

// Stored text holding a "<" is HTML, except a text file's: there "a < b" or "<https://…>"
// start no markup (read as HTML, they lost their text and every line break).
function articleContent(text: string, plain: boolean): Shown {
  if (!plain && text.includes("<")) return { html: sanitizeHtml(text) };
  if (text.length < LONG_TEXT_UNITS) return { html: sanitizeHtml(textToArticleHtml(text)) };
  return { paragraphs: new TextParagraphs(text) };
}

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
  content: Shown;
  stored: string;
}

// An imported text file (a web address ending in ".txt" was fetched as a page).
function isTextFile(book: LibraryBook): boolean {
  return /\.txt$/i.test(book.filePath) && !/^https?:\/\//i.test(book.filePath);
}

// The content for a book, source address and given html; null while it loads.
function useArticleContent(book: LibraryBook, html: string | undefined): Loaded | null {
  const key = `${book.id}\n${book.sourceUrl ?? ""}\n${html ?? ""}`;
  const [loaded, setLoaded] = useState<({ key: string } & Loaded) | null>(null);
  const bookId = book.id;
  const plain = isTextFile(book);
  useEffect(() => {
    if (html !== undefined) return;
    let current = true;
    getContentRawText(bookId).then(
      (text) => current && setLoaded({ key, content: articleContent(text, plain), stored: text }),
      () => current && setLoaded({ key, content: { html: "" }, stored: "" }),
    );
    return () => {
      current = false;
    };
  }, [key, bookId, html, plain]);
  const given = useMemo(
    () => (html === undefined ? null : { content: articleContent(html, false), stored: "" }),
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
  const shown = loaded?.content ?? null;
  const content = shown && "html" in shown ? shown.html : null;
  const text = shown && "paragraphs" in shown ? shown.paragraphs : null;
  const areaRef = useRef<HTMLDivElement | null>(null);
  // The same element for the long-text body, whose effects run before this one's ref is set.
  const [area, setArea] = useState<HTMLDivElement | null>(null);
  const setAreaRef = useCallback((el: HTMLDivElement | null) => {
    areaRef.current = el;
    setArea(el);
  }, []);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const textRef = useRef<ArticleTextBodyHandle | null>(null);
  useLocalImages(book.id, book.sourceUrl, loaded?.stored ?? "", contentRef);
  const [seen, setCurrent] = useState(0);
  const [htmlCount, setCount] = useState(1);
  // A long text's paragraphs are counted as it is split.
  const count = text !== null ? Math.max(text.count, 1) : htmlCount;
  const current = Math.min(seen, count - 1);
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
    textRef.current?.removeHighlight();
    for (const el of areaRef.current?.querySelectorAll(`.${JUMP_CLASS}`) ?? [])
      el.classList.remove(JUMP_CLASS);
  }, []);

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
      alive = false;
      observer?.disconnect();
      if (restoreTimer !== null) clearTimeout(restoreTimer);
      for (const url of released) URL.revokeObjectURL(url);
    };
    // The saved position is read once per view; a later save must not scroll the article.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [content, paragraphs]);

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

  const onMouseUp = useCallback(() => {
    const area = areaRef.current;
    if (!area) return;
    const info = selectionInfoIn(area, formatParaPosition(state.current.current));
    if (info) onSelect(info);
  }, [onSelect]);

  const videoId = youTubeVideoId(book.sourceUrl);
  if (shown === null)
    return (
      <div className="flex h-full items-center justify-center text-sm text-muted-foreground">
        正在加载文章…
      </div>
    );
  return (
    <div
      ref={setAreaRef}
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
        {content === "" || text?.count === 0 ? (
          <p>暂无内容</p>
        ) : text !== null ? (
          <ArticleTextBody
            ref={textRef}
            paragraphs={text}
            area={area}
            fontSize={settings.fontSize}
            restoreTo={textRestoreTo}
            takeRestore={takeRestore}
            onCurrent={setCurrent}
          />
        ) : (
          <div ref={contentRef} dangerouslySetInnerHTML={{ __html: content ?? "" }} />
        )}
      </article>
    </div>
  );
}
