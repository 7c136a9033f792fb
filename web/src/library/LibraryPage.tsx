// The library tab: the bookshelf and the subscriptions. Both sections stay mounted and only
// their visibility changes, so each keeps its state across switches. The subscriptions view
// comes from the shell: the feed inbox sits above the library, whose books it saves into.
import type { ReactNode } from "react";
import { useStore } from "@/lib/store";
import { Bookshelf } from "./Bookshelf";
import { librarySectionStore } from "./library-section-store";

export interface LibraryPageProps {
  onOpenBookSpace(bookId: string): void;
  onOpenBook(bookId: string): void;
  onOpenWikiPage(rel: string): void;
  onImport(): void;
  subscriptions: ReactNode;
  // A feed page (the manager or an item) is on top: the subscriptions show, whatever section
  // was chosen.
  showSubscriptions?: boolean;
  // Another tab is on show: the page keeps what it drew, out of sight.
  hidden?: boolean;
}

export function LibraryPage(props: LibraryPageProps) {
  const stored = useStore(librarySectionStore, (s) => s.section);
  const section = props.showSubscriptions ? "subscriptions" : stored;
  return (
    <div className="h-full" hidden={props.hidden} inert={props.hidden}>
      <div className="h-full" hidden={section !== "shelf"} inert={section !== "shelf"}>
        <Bookshelf
          shown={!props.hidden}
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
        {props.subscriptions}
      </div>
    </div>
  );
}
