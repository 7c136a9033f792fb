// One page's binding to the review of outside edits: its review record, what the review
// shows of the page, the keeping and undoing of its changes, and the snapshot its saves move.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { errorText } from "@/lib/error-text";
import { useLatest } from "@/lib/use-latest";
import { logFailure } from "@/lib/log-failure";
import type { PageType } from "./page/page-type";
import {
  loadReviewState,
  saveReviewSnapshot,
  writeAndRecord,
  type WikiReviewState,
} from "./review/page-records";
import {
  computeReviewState,
  isReviewableType,
  keepReviewChange,
  reviewChangesOf,
  undoReviewChange,
  type ReviewChange,
  type ReviewState,
} from "./review/review-diff";
import type { PageLoad } from "./page-load";
import { writeWikiFile } from "./wiki-folder";
import { wikiIndexStore } from "./wiki-index-store";

export interface PageReview {
  state: ReviewState | null;
  changes: ReviewChange[];
  busy: boolean;
  accept(changeId: string): void;
  revert(changeId: string): void;
  markSeen(): void;
}

export interface ReviewBinding {
  review: PageReview;
  // While outside edits wait for review, the page is shown, not edited.
  editable: boolean;
  // Whether a save checks the page for outside edits the review shows.
  reviewsOutsideEdits: boolean;
  // Whether the page has a snapshot, stored or about to be.
  snapshotKnown(): boolean;
  // Shows `snapshot` as the page's review snapshot ahead of its write.
  showSnapshot(snapshot: string, now: number): void;
  // The user's own save of `text` becomes what they have seen.
  noteUserSave(text: string): void;
}

interface RecordOf {
  key: string;
  value: WikiReviewState | null;
}

export function usePageReviewBinding(load: PageLoad, pageType: PageType | null): ReviewBinding {
  const { root, rel, key, page, content, apply } = load;
  const [record, setRecordState] = useState<RecordOf | null>(null);
  // The record as last set, ahead of the render that shows it: a save that finishes in
  // between must see a snapshot just stored.
  const recordNow = useRef<RecordOf | null>(null);
  const setRecord = useCallback((next: RecordOf) => {
    recordNow.current = next;
    setRecordState(next);
  }, []);
  const [busy, setBusy] = useState(false);
  // Every page's record is read: a save that met an outside change may have left the user's
  // version of a block in a snapshot of a page that is otherwise never reviewed.
  useEffect(() => {
    if (root === null || key === null) return;
    let live = true;
    const current = key;
    loadReviewState(root, rel).then(
      (value) => live && setRecord({ key: current, value }),
      (e: unknown) => console.warn("[wiki] review record read failed", rel, e),
    );
    return () => {
      live = false;
    };
  }, [root, rel, key, pageType, setRecord]);
  const recordRead = record !== null && record.key === key;
  const hasSnapshot = recordRead && record.value?.reviewSnapshot != null;
  const reviewState =
    page !== null && recordRead && (isReviewableType(pageType) || hasSnapshot)
      ? computeReviewState(record.value, content)
      : null;
  const changes = useMemo(
    () => (reviewState === "dirty" && recordRead ? reviewChangesOf(record.value, content) : []),
    [reviewState, recordRead, record, content],
  );

  const latest = useLatest({ busy, record, content, root, page });
  // Snapshot writes land in the order they were asked for, so a mark seen and the user's own
  // save right after it end with the saved text as the snapshot.
  const snapshotWrites = useRef<Promise<unknown>>(Promise.resolve());
  // Set while a review operation will leave a snapshot: a save finishing meanwhile is the
  // user's own and moves it.
  const snapshotComing = useRef(false);
  const showSnapshot = useCallback(
    (snapshot: string, now: number) => {
      if (key === null) return;
      setRecord({ key, value: { rel, reviewSnapshot: snapshot, reviewedAt: now } });
      wikiIndexStore
        .getState()
        .setReviewState(
          rel,
          computeReviewState({ reviewSnapshot: snapshot }, latest.current.content),
        );
    },
    [key, rel, latest, setRecord],
  );
  // The snapshot asked for last: an older write that finishes later shows nothing.
  const snapshotsAsked = useRef(0);
  const storeSnapshot = useCallback(
    (snapshot: string, now = Date.now(), shown = false) => {
      if (root === null) return Promise.resolve();
      const asked = ++snapshotsAsked.current;
      const write = snapshotWrites.current.then(async () => {
        await saveReviewSnapshot(root, rel, snapshot, now);
        if (!shown && asked === snapshotsAsked.current) showSnapshot(snapshot, now);
      });
      // The caller hears of this write's failure; the queue goes on after it.
      snapshotWrites.current = write.catch(() => {});
      return write;
    },
    [root, rel, showSnapshot],
  );
  const run = useCallback(
    async (work: () => Promise<void>, fallback: string) => {
      if (latest.current.busy) return;
      setBusy(true);
      try {
        await work();
      } catch (error) {
        toast.error(errorText(error) || fallback);
      } finally {
        setBusy(false);
      }
    },
    [latest],
  );

  const review: PageReview = {
    state: reviewState,
    changes,
    busy,
    accept: (id) =>
      void run(async () => {
        const snapshot = latest.current.record?.value?.reviewSnapshot;
        if (snapshot == null) return;
        const next = keepReviewChange(snapshot, content, id);
        await storeSnapshot(
          computeReviewState({ reviewSnapshot: next }, content) === "clean" ? content : next,
        );
      }, "保留失败，请重试"),
    revert: (id) =>
      void run(async () => {
        const { record: current, root: r, page: shownPage } = latest.current;
        const snapshot = current?.value?.reviewSnapshot;
        if (snapshot == null || r === null || shownPage === null) return;
        const text = undoReviewChange(content, snapshot, id);
        await writeAndRecord(r, rel, text, () => writeWikiFile(r, rel, text, { commit: true }));
        const settled =
          computeReviewState({ reviewSnapshot: snapshot }, text) === "clean" ? text : snapshot;
        if (settled !== snapshot) await storeSnapshot(settled);
        apply(shownPage.key, text);
        wikiIndexStore.getState().updatePageSoon(rel);
      }, "撤销失败，请重试"),
    markSeen: () =>
      void run(async () => {
        snapshotComing.current = true;
        try {
          await storeSnapshot(content);
        } finally {
          snapshotComing.current = false;
        }
      }, "标记失败，请重试"),
  };

  return {
    review,
    editable: reviewState !== "dirty",
    reviewsOutsideEdits: isReviewableType(pageType) && hasSnapshot,
    snapshotKnown: () =>
      snapshotComing.current ||
      (recordNow.current?.key === key && recordNow.current.value?.reviewSnapshot != null),
    showSnapshot,
    // The new snapshot is shown with the new base, not after its write: in between the page
    // would read as changed by others, and its editor, typed into, would close.
    noteUserSave: (text) => {
      if (key === null) return;
      const now = Date.now();
      setRecord({ key, value: { rel, reviewSnapshot: text, reviewedAt: now } });
      wikiIndexStore.getState().setReviewState(rel, "clean");
      void storeSnapshot(text, now, true).catch(
        logFailure("[wiki]", "storing the review snapshot"),
      );
    },
  };
}
