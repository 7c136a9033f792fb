// A page's body as its edit state holds it: the bars of its review state over the editor
// while the page is editable, or over the page read-only with the change cards between its
// blocks. The cards show again for every page the view turns to.
import { useState, type ReactNode } from "react";
import type { NamedPage, PageNameMap } from "../index/page-names";
import type { PageEditState } from "../page-edit-state";
import { NeverReviewedBar, ReviewBar } from "../review/review-bars";
import { PageBody } from "./PageBody";

export function EditedPageBody({
  edit,
  rel,
  names,
  editor,
  offerFirstReview = false,
  onOpenPage,
  onOpenBook,
}: {
  edit: PageEditState;
  rel: string;
  names: PageNameMap<NamedPage>;
  // The editor to show while the page is editable; none shows the page read-only.
  editor: ReactNode;
  offerFirstReview?: boolean;
  onOpenPage(rel: string): void;
  onOpenBook?: (bookId: string) => void;
}) {
  const { review } = edit;
  const [open, setOpen] = useState({ rel, open: true });
  const cardsOpen = open.rel === rel ? open.open : true;
  const dirty = review.state === "dirty";
  return (
    <div className="space-y-3">
      {offerFirstReview && review.state === "never" && (
        <NeverReviewedBar busy={review.busy} onMarkSeen={review.markSeen} />
      )}
      {dirty && (
        <ReviewBar
          count={review.changes.length}
          open={cardsOpen}
          onToggle={() => setOpen({ rel, open: !cardsOpen })}
          busy={review.busy}
          onAcceptAll={review.markSeen}
        />
      )}
      <PageBody
        content={edit.content}
        body={edit.draft}
        editor={edit.editable ? editor : undefined}
        names={names}
        fromType={edit.pageType}
        rel={rel}
        changes={dirty && cardsOpen ? review.changes : []}
        busy={review.busy}
        onAccept={review.accept}
        onRevert={review.revert}
        onOpenPage={onOpenPage}
        onOpenBook={onOpenBook}
      />
    </div>
  );
}
