// A stored web article (or an imported text) as one scrolling column, with paragraph
// positions: its content, images, paragraphs, handle, links and selection each have a hook.
import { useCallback, useRef, useState, type ReactNode, type Ref } from "react";
import type { LibraryBook, ReaderSettings } from "@/library/types";
import "./article-reader.css";
import { ArticleTextBody, type ArticleTextBodyHandle } from "./ArticleTextBody";
import { READER_BACKGROUND, READER_FOREGROUND } from "./reader-theme";
import type { NonEpubReaderHandle, SelectionInfo } from "./types";
import { useArticleContent } from "./use-article-content";
import { useArticleHandle } from "./use-article-handle";
import { useHotlinkedImages, useLocalImages } from "./use-article-images";
import { useArticleLinks } from "./use-article-links";
import { useArticleParagraphs } from "./use-article-paragraphs";
import { useArticleSelection } from "./use-article-selection";
import { youTubeVideoId } from "./video-id";
import { YouTubePlayer } from "./YouTubePlayer";

const HEADER_ATTRIBUTE = "data-article-header";

export interface ArticleReaderProps {
  book: LibraryBook;
  settings: ReaderSettings;
  onProgress(position: string, percent: number): void;
  onSelect(selection: SelectionInfo): void;
  html?: string;
  header?: ReactNode;
  ref?: Ref<NonEpubReaderHandle>;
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
  useHotlinkedImages(content, contentRef);
  const { place, setCurrent, textRestoreTo, takeRestore } = useArticleParagraphs(
    content,
    text,
    book.progress?.cfiPosition,
    contentRef,
    areaRef,
    onProgress,
  );
  useArticleHandle(ref, areaRef, contentRef, textRef, place);
  const onClick = useArticleLinks(contentRef, book.sourceUrl);
  const onMouseUp = useArticleSelection(areaRef, place, onSelect);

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
