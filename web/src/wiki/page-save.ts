// One page's saving: its autosave, what a finished save settles, a save that met an edit on
// disk, and the shell's question before leaving while a save has failed.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { useLatest } from "@/lib/use-latest";
import type { MergedSave, SaveState } from "./review/autosave";
import { useAutosave } from "./review/use-autosave";
import { flushReportsOf, watchChangesOf } from "./wiki-editor/change-reports";
import { autosaveEnabled, fullTextOf, settleSave } from "./page-edit-rules";
import type { PageEdits } from "./page-edits";
import type { PageLoad } from "./page-load";
import type { ReviewBinding } from "./page-review-binding";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

export const SAVE_STATE_LABELS: Record<SaveState, string> = {
  saved: "已保存",
  pending: "未保存",
  saving: "保存中",
  error: "保存失败",
};

// The views whose last save failed: the shell asks before leaving while any is left.
const failingViews = new Set<symbol>();
function markFailing(view: symbol, failing: boolean) {
  if (failing) failingViews.add(view);
  else failingViews.delete(view);
  wikiTreeStore.getState().setDirty(failingViews.size > 0);
}

export interface PageSave {
  saveState: SaveState;
  flush(): Promise<boolean>;
  // A suggestion menu is open: saves wait until it closes.
  setSuggesting(flag: boolean): void;
  // Nothing typed waits to be saved this moment (the drawn state may lag a keystroke).
  quiet(): boolean;
}

export interface PageSaveInput {
  load: PageLoad;
  edits: PageEdits;
  // The full text a save writes.
  fullText: string;
  binding: ReviewBinding;
}

export function usePageSave({ load, edits, fullText, binding }: PageSaveInput): PageSave {
  const { root, rel, page, content, error, apply, rebase } = load;
  const { headOverride, materialsOverride, setHeadOverride, setMaterialsOverride } = edits;
  const reviewState = binding.review.state;
  const [suggesting, setSuggesting] = useState(false);

  const onSaved = (text: string) => {
    if (!page) return;
    const settled = settleSave(
      page,
      text,
      { headOverride, materialsOverride },
      reviewState,
      binding.snapshotKnown(),
    );
    // The saved text is the page's new base: what a dropped override set comes from it now.
    rebase(settled.page);
    if (settled.dropHeadOverride) setHeadOverride(null);
    if (settled.dropMaterialsOverride) setMaterialsOverride(null);
    if (settled.noteUserSave) binding.noteUserSave(text);
    wikiIndexStore.getState().updatePageSoon(rel);
  };

  // What the page's editors changed and have not reported yet, with the overrides of the
  // last render.
  const lastEdit = useLatest({ page, headOverride, materialsOverride });
  const takePending = () => {
    flushReportsOf(rel);
    const { page: shown, ...overrides } = lastEdit.current;
    if (!edits.userEditedNow.current) return null;
    return shown && fullTextOf(shown, { ...edits.edited.current, ...overrides });
  };

  // A save met an outside change: the page now holds the merged text, and where both
  // changed the same blocks the review shows the two versions.
  const onMerged = (merged: MergedSave) => {
    if (!page || root === null) return;
    apply(page.key, merged.text);
    if (merged.snapshot !== null) binding.showSnapshot(merged.snapshot, Date.now());
    wikiIndexStore.getState().updatePageSoon(rel);
    if (merged.overlaps)
      toast.warning("这页在磁盘上也被改过：同一段的两个版本都已留下，请逐段审查");
    else toast.info("这页在磁盘上也被改过：已与你的改动合并");
  };

  const isLoaded = page !== null;
  const {
    state: saveState,
    flush,
    changed,
    quiet,
  } = useAutosave({
    root,
    rel,
    text: fullText,
    baseline: content,
    enabled: autosaveEnabled(isLoaded, error, reviewState),
    edited: edits.userEdited,
    paused: suggesting,
    reviewsOutsideEdits: binding.reviewsOutsideEdits,
    onSaved,
    onMerged,
    takePending,
  });
  // The page's editors announce each change and write their text out only for the save.
  useEffect(() => watchChangesOf(rel, changed), [rel, changed]);

  const [view] = useState(() => Symbol(rel));
  useEffect(() => {
    if (isLoaded) markFailing(view, saveState === "error");
  }, [view, isLoaded, saveState]);
  useEffect(() => () => markFailing(view, false), [view]);

  return { saveState, flush, setSuggesting, quiet };
}
