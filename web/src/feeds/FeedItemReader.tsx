// One inbox entry read in place: its text in the article reader with the selection bubble,
// the way to the entries beside it, and saving it into the library.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ExternalLink } from "lucide-react";
import { toast } from "sonner";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { useStore } from "@/lib/store";
import { logFailure } from "@/lib/log-failure";
import { isDesktopApp, openExternalUrl } from "@/lib/shell";
import { booksStore } from "@/library/books-store";
import { DEFAULT_READER_SETTINGS, type LibraryBook } from "@/library/types";
import { ArticleReader } from "@/reader/ArticleReader";
import { showActionBar } from "@/reader/bubble-actions";
import { SelectionBubbleHost } from "@/reader/SelectionBubbleHost";
import { translationStore } from "@/reader/translation-store";
import { feedStore } from "./feed-store";
import { publishedText, readingMinutes } from "./inbox-format";
import { itemBubbleActions } from "./item-bubble-actions";
import { itemLink } from "./save-item";
import type { FeedItem, FeedRecord } from "./types";
import { failureText, reportFailure } from "./view-errors";

const SAVE_FAILED = "收进资料库失败，请重试";

export interface FeedItemReaderProps {
  item: FeedItem;
  feed: FeedRecord | undefined;
  previousId: string | null;
  nextId: string | null;
  onOpenItem(itemId: string): void;
  onOpenInbox(feedId?: string | null): void;
  onOpenSavedBook(bookId: string): void;
}

// Keys typed into a field are text, not moves; keys in a dialog over the reader are the
// dialog's.
function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target.isContentEditable ||
    target.closest('[role="dialog"], [role="alertdialog"]') !== null
  );
}

// What the article reader needs to show an entry; it is never stored.
function pseudoBook(id: string, title: string, link: string | null): LibraryBook {
  return {
    id: `feed:${id}`,
    filePath: "",
    title,
    author: "",
    language: "zh",
    format: "article",
    sourceUrl: link ?? undefined,
    createdAt: Date.now(),
    topicId: null,
    topicSource: "user",
    firstOpenedAt: null,
  };
}

export function FeedItemReader(props: FeedItemReaderProps) {
  const { item, feed, previousId, nextId, onOpenItem, onOpenInbox, onOpenSavedBook } = props;
  const rootRef = useRef<HTMLDivElement | null>(null);
  const areaRef = useRef<HTMLDivElement | null>(null);
  const link = itemLink(item);
  const [fetching, setFetching] = useState(() => !item.contentHtml && link !== null);
  const [saving, setSavingState] = useState(false);
  const savingRef = useRef(false);
  const setSaving = useCallback((on: boolean) => {
    savingRef.current = on;
    setSavingState(on);
  }, []);
  const position = useRef("para:0");

  // The reader is made afresh for each entry, so these run once per entry.
  const itemId = item.id;
  useEffect(() => {
    reportFailure(feedStore.getState().markSeen(itemId));
    void translationStore.getState().loadApiKey();
    rootRef.current?.focus();
    return () => translationStore.getState().closeBubble();
  }, [itemId]);
  const startsFetching = useRef(fetching);
  useEffect(() => {
    if (!startsFetching.current) return;
    void feedStore
      .getState()
      .ensureContent(itemId)
      .finally(() => setFetching(false));
  }, [itemId]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.metaKey || e.ctrlKey || e.altKey || isTyping(e.target)) return;
      const target =
        e.key === "j" || e.key === "ArrowRight"
          ? nextId
          : e.key === "k" || e.key === "ArrowLeft"
            ? previousId
            : undefined;
      if (target === undefined) return;
      e.preventDefault();
      if (target) onOpenItem(target);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [nextId, previousId, onOpenItem]);

  const saveItem = async () => {
    if (savingRef.current) return;
    setSaving(true);
    try {
      await feedStore.getState().save(item.id);
      await booksStore.getState().loadBooks();
      toast.success("已收进资料库");
    } catch (e) {
      toast.error(failureText(e, SAVE_FAILED));
    } finally {
      setSaving(false);
    }
  };

  const ignore = async () => {
    try {
      await feedStore.getState().ignore(item.id);
      onOpenInbox();
    } catch (e) {
      toast.error(failureText(e, "操作失败，请重试"));
    }
  };

  const savedBookId = item.status === "saved" ? item.savedBookId : null;
  return (
    <div ref={rootRef} tabIndex={-1} className="flex h-full min-w-0 flex-col outline-none">
      <div className="flex h-12 shrink-0 items-center gap-2 border-b px-4">
        <BackBreadcrumb
          className="flex-1"
          items={[
            { label: "订阅", onClick: () => onOpenInbox() },
            {
              label: feed?.title ?? "未知来源",
              onClick: () => onOpenInbox(feed ? feed.id : undefined),
            },
            { label: item.title },
          ]}
        />
        <Button
          variant="ghost"
          size="sm"
          disabled={!previousId}
          onClick={() => previousId && onOpenItem(previousId)}
        >
          上一篇
        </Button>
        <Button
          variant="ghost"
          size="sm"
          disabled={!nextId}
          onClick={() => nextId && onOpenItem(nextId)}
        >
          下一篇
        </Button>
        {savedBookId ? (
          <>
            <Badge variant="secondary">已收录</Badge>
            <Button variant="outline" size="sm" onClick={() => onOpenSavedBook(savedBookId)}>
              在资料库中查看
            </Button>
          </>
        ) : (
          <Button size="sm" disabled={saving} onClick={() => void saveItem()}>
            {saving ? "收录中…" : "收进资料库"}
          </Button>
        )}
        <Button variant="ghost" size="sm" onClick={() => void ignore()}>
          忽略
        </Button>
      </div>
      {item.contentHtml ? (
        <ItemText
          item={item}
          html={item.contentHtml}
          feed={feed}
          areaRef={areaRef}
          positionRef={position}
          savingRef={savingRef}
          setSaving={setSaving}
          onOpenSavedBook={onOpenSavedBook}
        />
      ) : (
        <div className="min-h-0 flex-1 overflow-y-auto">
          <div className="mx-auto max-w-[720px] space-y-6 px-6 py-10">
            <ItemHeader item={item} feed={feed} html={null} />
            {fetching ? (
              <p className="text-sm text-muted-foreground">正在获取全文…</p>
            ) : (
              <>
                <p className="leading-relaxed">
                  {item.summary || "这个源只给了标题，正文要到原文去看。"}
                </p>
                {link && (
                  <Button
                    variant="outline"
                    onClick={() => {
                      if (isDesktopApp())
                        openExternalUrl(link).catch(logFailure("[feeds]", "opening the link"));
                    }}
                  >
                    <ExternalLink />
                    在浏览器打开原文
                  </Button>
                )}
              </>
            )}
          </div>
        </div>
      )}
    </div>
  );
}

function ItemHeader({
  item,
  feed,
  html,
}: {
  item: FeedItem;
  feed: FeedRecord | undefined;
  html: string | null;
}) {
  const minutes = useMemo(() => (html === null ? null : readingMinutes(html)), [html]);
  const meta = [
    feed?.title,
    item.publishedAt !== null ? publishedText(item.publishedAt) : null,
    minutes !== null ? `${minutes} 分钟` : null,
  ].filter(Boolean);
  return (
    <header className="space-y-2">
      <h2 className="text-2xl leading-tight font-bold">{item.title}</h2>
      {meta.length > 0 && <p className="text-sm text-muted-foreground">{meta.join(" · ")}</p>}
    </header>
  );
}

function ItemText({
  item,
  html,
  feed,
  areaRef,
  positionRef,
  savingRef,
  setSaving,
  onOpenSavedBook,
}: {
  item: FeedItem;
  html: string;
  feed: FeedRecord | undefined;
  areaRef: React.RefObject<HTMLDivElement | null>;
  positionRef: React.RefObject<string>;
  savingRef: React.RefObject<boolean>;
  setSaving(on: boolean): void;
  onOpenSavedBook(bookId: string): void;
}) {
  const book = useMemo(
    () => pseudoBook(item.id, item.title, item.link),
    [item.id, item.title, item.link],
  );
  const bubble = useStore(translationStore, (s) => s.bubble);
  const apiKey = useStore(translationStore, (s) => s.apiKey);
  const onProgress = useCallback(
    (at: string) => {
      positionRef.current = at;
    },
    [positionRef],
  );
  // The actions read the refs only when a button is pressed.
  // eslint-disable-next-line react-hooks/refs -- read in handlers, not during render
  const actions = itemBubbleActions({
    itemId: item.id,
    bubble,
    apiKey,
    position: () => positionRef.current,
    saving: () => savingRef.current,
    setSaving,
    onSaved: onOpenSavedBook,
    onError: (e) => toast.error(failureText(e, SAVE_FAILED)),
  });
  const closeBubble = () => translationStore.getState().closeBubble();
  return (
    <div ref={areaRef} className="relative min-h-0 flex-1">
      <div
        className="h-full"
        onMouseDown={() => {
          if (bubble.showActionBar || bubble.visible) closeBubble();
        }}
      >
        <ArticleReader
          book={book}
          html={html}
          settings={DEFAULT_READER_SETTINGS}
          header={<ItemHeader item={item} feed={feed} html={html} />}
          onProgress={onProgress}
          onSelect={showActionBar}
        />
      </div>
      <SelectionBubbleHost
        vm={{ ...actions, bubble, closeBubble }}
        sizeElement={areaRef}
        hint="高亮后自动收进资料库"
      />
    </div>
  );
}
