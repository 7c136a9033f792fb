// The library tab: the bookshelf and the subscriptions. Both sections stay mounted and only
// their visibility changes, so each keeps its state across switches.
import { useStore } from "@/lib/store";
import { PendingFeature } from "@/components/PendingFeature";
import { FeedsPage, type InboxView } from "@/feeds/FeedsPage";
import { librarySectionStore } from "./library-section-store";

export interface LibraryPageProps {
  onOpenBookSpace(bookId: string): void;
  onOpenBook(bookId: string): void;
  onOpenWikiPage(rel: string): void;
  onImport(): void;
  inboxView?: InboxView;
  inboxItemId?: string;
  onOpenFeedItem(itemId: string): void;
  onOpenFeedManager(): void;
  onOpenInbox(feedId?: string | null): void;
  onOpenSavedFeedBook(bookId: string): void;
}

export function LibraryPage(props: LibraryPageProps) {
  const { inboxView = "list" } = props;
  const stored = useStore(librarySectionStore, (s) => s.section);
  const section = inboxView === "list" ? stored : "subscriptions";
  return (
    <div className="h-full">
      <div className="h-full" hidden={section !== "shelf"}>
        <PendingFeature title="书架">书架将在后续版本中提供。</PendingFeature>
      </div>
      <div className="h-full" hidden={section !== "subscriptions"}>
        <FeedsPage
          view={inboxView}
          itemId={props.inboxItemId}
          onOpenItem={props.onOpenFeedItem}
          onOpenManager={props.onOpenFeedManager}
          onOpenInbox={props.onOpenInbox}
          onOpenBook={props.onOpenBook}
          onOpenSavedBook={props.onOpenSavedFeedBook}
        />
      </div>
    </div>
  );
}
