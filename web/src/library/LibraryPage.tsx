// The library tab: the bookshelf and the subscriptions. Both sections stay mounted and only
// their visibility changes, so each keeps its state across switches.
import { useStore } from "@/lib/store";
import { FeedsPage, type InboxView } from "@/feeds/FeedsPage";
import { Bookshelf } from "./Bookshelf";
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
      <div className="h-full" hidden={section !== "shelf"} inert={section !== "shelf"}>
        <Bookshelf
          onOpenBookSpace={props.onOpenBookSpace}
          onOpenBook={props.onOpenBook}
          onOpenWikiPage={props.onOpenWikiPage}
          onImport={props.onImport}
        />
      </div>
      <div
        className="h-full"
        hidden={section !== "subscriptions"}
        inert={section !== "subscriptions"}
      >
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
