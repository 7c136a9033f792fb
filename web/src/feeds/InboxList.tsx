// The inbox's entries under their day headings, with read states and the saved book's link.
import { memo, useEffect, useMemo, useState } from "react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Skeleton } from "@/components/ui/skeleton";
import { cn } from "@/lib/utils";
import { FeedIcon, UnseenDot } from "./FeedIcon";
import { groupItems, itemTime, rowTime } from "./inbox-format";
import type { FeedItem, FeedRecord } from "./types";

// The rows a list that was empty draws at once; the rest follow once those are on screen,
// so a long inbox shows its top without waiting for the layout of every row.
const FIRST_ROWS = 50;

export interface InboxListProps {
  items: FeedItem[];
  feeds: FeedRecord[];
  loading: boolean;
  onOpenItem(itemId: string): void;
  onOpenBook(bookId: string): void;
  onOpenManager(): void;
}

export function InboxList({
  items,
  feeds,
  loading,
  onOpenItem,
  onOpenBook,
  onOpenManager,
}: InboxListProps) {
  const [allDrawn, setAllDrawn] = useState(items.length <= FIRST_ROWS);
  // Only a list that was empty starts again from its first rows.
  if (items.length === 0 && allDrawn) setAllDrawn(false);
  else if (items.length > 0 && items.length <= FIRST_ROWS && !allDrawn) setAllDrawn(true);
  const partial = !allDrawn && items.length > FIRST_ROWS;
  useEffect(() => {
    if (!partial) return;
    // After the frame that shows the first rows has been painted.
    let timer: number | undefined;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setAllDrawn(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [partial]);
  const groups = useMemo(
    () => groupItems(partial ? items.slice(0, FIRST_ROWS) : items),
    [items, partial],
  );
  const feedsById = useMemo(() => new Map(feeds.map((f) => [f.id, f])), [feeds]);

  if (loading && items.length === 0)
    return (
      <div className="space-y-3 p-6" aria-busy>
        {[0, 1, 2].map((i) => (
          <Skeleton key={i} className="h-20 w-full" />
        ))}
      </div>
    );
  if (feeds.length === 0)
    return (
      <div className="flex flex-col items-center gap-3 py-24 text-sm text-muted-foreground">
        <p>还没有订阅源。</p>
        <Button variant="outline" size="sm" onClick={onOpenManager}>
          管理订阅源
        </Button>
      </div>
    );
  if (items.length === 0)
    return (
      <p className="py-24 text-center text-sm text-muted-foreground">
        这里还没有新内容，下一轮拉取后再来看看。
      </p>
    );
  return (
    <div className="mx-auto max-w-3xl space-y-6 px-6 py-4">
      {groups.map((group) => (
        <section key={group.label} aria-label={group.label}>
          <h2 className="mb-1 px-3 text-xs font-medium text-muted-foreground">{group.label}</h2>
          <ul className="space-y-1">
            {group.items.map((item) => (
              <InboxRow
                key={item.id}
                item={item}
                feed={feedsById.get(item.feedId)}
                onOpenItem={onOpenItem}
                onOpenBook={onOpenBook}
              />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

// Drawn again only when its entry or feed changes. Its time can keep the day it was drawn
// on: an entry whose day turns from today to yesterday moves to another group's list, which
// draws its row afresh.
const InboxRow = memo(function InboxRow({
  item,
  feed,
  onOpenItem,
  onOpenBook,
}: {
  item: FeedItem;
  feed: FeedRecord | undefined;
  onOpenItem(itemId: string): void;
  onOpenBook(bookId: string): void;
}) {
  const saved = item.status === "saved";
  const ignored = item.status === "ignored";
  return (
    <li
      data-feed-item={item.id}
      className={cn(
        "relative rounded-lg px-3 py-2.5 transition-colors hover:bg-muted/60",
        ignored && "opacity-50",
      )}
    >
      <div className="flex items-center gap-1.5 text-xs text-muted-foreground">
        <FeedIcon feed={feed} className="size-3.5" />
        <span className="truncate">{feed?.title ?? "未知来源"}</span>
        <span>·</span>
        <span className="shrink-0">{rowTime(itemTime(item))}</span>
        {item.status === "unseen" && <UnseenDot label="未看" />}
        {saved && <Badge variant="secondary">已收录</Badge>}
        {ignored && <Badge variant="outline">已忽略</Badge>}
      </div>
      {/* The whole row opens the entry; the saved book's link sits above that button. */}
      <button
        type="button"
        onClick={() => onOpenItem(item.id)}
        className={cn(
          "mt-1 block w-full text-left text-[15px] leading-snug after:absolute after:inset-0 after:rounded-lg",
          item.status === "unseen" ? "font-semibold" : "font-medium",
        )}
      >
        {item.title}
      </button>
      {item.summary && (
        <p className="mt-1 line-clamp-2 text-sm text-muted-foreground">{item.summary}</p>
      )}
      {saved && item.savedBookId && (
        <button
          type="button"
          className="relative z-10 mt-1 text-xs text-primary hover:underline"
          onClick={() => onOpenBook(item.savedBookId!)}
        >
          在资料库中查看
        </button>
      )}
    </li>
  );
});
