// The feed inbox, shown in the library's subscriptions section: the sidebar of subscriptions
// beside the inbox list, an entry's reader or the subscription manager.
import { useCallback, useEffect, useMemo, useState } from "react";
import { Plus, RefreshCw } from "lucide-react";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { Button } from "@/components/ui/button";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { AddFeedDialog } from "./AddFeedDialog";
import { DeleteFeedDialog } from "./DeleteFeedDialog";
import { feedStore, feedsWithUnseen, itemsOfSelection } from "./feed-store";
import { FeedItemReader } from "./FeedItemReader";
import { FeedManager } from "./FeedManager";
import { FeedSidebar, type FeedSidebarProps } from "./FeedSidebar";
import { sortItems } from "./inbox-format";
import { InboxList } from "./InboxList";
import type { FeedItem, FeedRecord } from "./types";
import { reportFailure } from "./view-errors";

export type InboxView = "list" | "manager" | "item";

export interface FeedsPageProps {
  view?: InboxView;
  itemId?: string;
  onOpenItem(itemId: string): void;
  onOpenManager(): void;
  onOpenInbox(feedId?: string | null): void;
  onOpenBook(bookId: string): void;
  onOpenSavedBook(bookId: string): void;
}

export function FeedsPage(props: FeedsPageProps) {
  const { view = "list", itemId, onOpenInbox } = props;
  // The entries are read by the parts that show them, so a load redraws those parts only.
  const feeds = useStore(feedStore, (s) => s.feeds);
  const [adding, setAdding] = useState(false);
  const [deleting, setDeleting] = useState<FeedRecord | null>(null);
  const openAdd = useCallback(() => setAdding(true), []);
  const closeDelete = useCallback(() => setDeleting(null), []);
  const choose = useCallback(
    (feedId: string | null) =>
      view === "list" ? feedStore.getState().selectFeed(feedId) : onOpenInbox(feedId),
    [view, onOpenInbox],
  );

  return (
    <div className="flex h-full min-h-0">
      <ViewSidebar
        feeds={feeds}
        view={view}
        itemId={itemId}
        onChoose={choose}
        onOpenManager={props.onOpenManager}
        onDelete={setDeleting}
      />
      <main className="flex min-w-0 flex-1 flex-col">
        {view === "list" && (
          <>
            <ListHeader feeds={feeds} onAdd={openAdd} />
            <div className="min-h-0 flex-1 overflow-y-auto">
              <ListBody
                feeds={feeds}
                onOpenItem={props.onOpenItem}
                onOpenBook={props.onOpenBook}
                onOpenManager={props.onOpenManager}
              />
            </div>
          </>
        )}
        {view === "manager" && (
          <FeedManager onAdd={openAdd} onDelete={setDeleting} onOpenInbox={onOpenInbox} />
        )}
        {view === "item" && itemId !== undefined && (
          <ItemView key={itemId} itemId={itemId} feeds={feeds} {...props} />
        )}
      </main>
      <AddFeedDialog open={adding} onOpenChange={setAdding} />
      <DeleteFeedDialog feed={deleting} onClose={closeDelete} />
    </div>
  );
}

// The inbox's entries as listed: the selected feed's, or all, newest first.
function useShownItems(): FeedItem[] {
  const items = useStore(feedStore, (s) => s.items);
  const selectedFeedId = useStore(feedStore, (s) => s.selectedFeedId);
  return useMemo(
    () => sortItems(itemsOfSelection({ items, selectedFeedId })),
    [items, selectedFeedId],
  );
}

// The sidebar marks the listed feed, the open entry's feed, or none over the manager.
function ViewSidebar({
  feeds,
  view,
  itemId,
  onChoose,
  onOpenManager,
  onDelete,
}: Omit<FeedSidebarProps, "unseen" | "selected"> & { view: InboxView; itemId?: string }) {
  const items = useStore(feedStore, (s) => s.items);
  const selectedFeedId = useStore(feedStore, (s) => s.selectedFeedId);
  const unseen = useMemo(() => feedsWithUnseen({ items }), [items]);
  const selected =
    view === "manager"
      ? undefined
      : view === "item"
        ? items.find((i) => i.id === itemId)?.feedId
        : selectedFeedId;
  return (
    <FeedSidebar
      feeds={feeds}
      unseen={unseen}
      selected={selected}
      onChoose={onChoose}
      onOpenManager={onOpenManager}
      onDelete={onDelete}
    />
  );
}

function ListHeader({ feeds, onAdd }: { feeds: FeedRecord[]; onAdd(): void }) {
  const selectedFeedId = useStore(feedStore, (s) => s.selectedFeedId);
  const loading = useStore(feedStore, (s) => s.loading);
  const selected = feeds.find((f) => f.id === selectedFeedId);
  const store = () => feedStore.getState();
  return (
    <div className="flex h-12 shrink-0 items-center gap-2 border-b px-4">
      <BackBreadcrumb
        className="flex-1"
        items={
          selected
            ? [
                { label: "订阅", onClick: () => store().selectFeed(null) },
                { label: selected.title },
              ]
            : [{ label: "订阅" }]
        }
      />
      <Button
        variant="ghost"
        size="sm"
        disabled={loading}
        onClick={() => reportFailure(store().refreshNow())}
      >
        <RefreshCw className={cn(loading && "animate-spin")} />
        刷新
      </Button>
      <Button variant="ghost" size="sm" onClick={() => reportFailure(store().markAllSeen())}>
        全部标记已看
      </Button>
      <Button size="sm" onClick={onAdd}>
        <Plus />
        添加来源
      </Button>
    </div>
  );
}

function ListBody({
  feeds,
  onOpenItem,
  onOpenBook,
  onOpenManager,
}: Pick<FeedsPageProps, "onOpenItem" | "onOpenBook" | "onOpenManager"> & {
  feeds: FeedRecord[];
}) {
  const shown = useShownItems();
  const loading = useStore(feedStore, (s) => s.loading);
  return (
    <InboxList
      items={shown}
      feeds={feeds}
      loading={loading}
      onOpenItem={onOpenItem}
      onOpenBook={onOpenBook}
      onOpenManager={onOpenManager}
    />
  );
}

// An entry that leaves the store while it is read sends the view back to the inbox; one that
// was never there says so.
function ItemView({
  itemId,
  feeds,
  onOpenItem,
  onOpenInbox,
  onOpenSavedBook,
}: FeedsPageProps & { itemId: string; feeds: FeedRecord[] }) {
  const shown = useShownItems();
  const item = useStore(feedStore, (s) => s.items.find((i) => i.id === itemId));
  const present = item !== undefined;
  const [wasPresent, setWasPresent] = useState(present);
  if (present && !wasPresent) setWasPresent(true);
  const gone = !present && wasPresent;
  useEffect(() => {
    if (gone) onOpenInbox();
  }, [gone, onOpenInbox]);

  if (!item) {
    if (gone) return null;
    return (
      <div className="flex flex-col items-center gap-3 py-24 text-sm text-muted-foreground">
        <p>这条内容已不在收件箱里。</p>
        <Button variant="outline" size="sm" onClick={() => onOpenInbox()}>
          返回收件箱
        </Button>
      </div>
    );
  }
  const index = shown.findIndex((i) => i.id === itemId);
  return (
    <FeedItemReader
      item={item}
      feed={feeds.find((f) => f.id === item.feedId)}
      previousId={index > 0 ? (shown[index - 1]?.id ?? null) : null}
      nextId={index >= 0 ? (shown[index + 1]?.id ?? null) : null}
      onOpenItem={onOpenItem}
      onOpenInbox={onOpenInbox}
      onOpenSavedBook={onOpenSavedBook}
    />
  );
}
