// The autosave of one editing view: it flushes when the view goes away, when the page
// changes and when the window loses focus. Before any save it takes the text its owner
// has not rendered yet (an editor's waiting report), so a save has everything typed.
import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useLatest } from "@/lib/use-latest";
import { Autosaver, type AutosaveInput, type MergedSave, type SaveState } from "./autosave";

// The flushes of every autosave that lives: the shell calls window.__vantleBeforeQuit before
// its window closes, and the window waits for what it answers.
const liveFlushes = new Set<() => Promise<boolean>>();
(window as { __vantleBeforeQuit?: () => Promise<boolean> }).__vantleBeforeQuit = async () =>
  (await Promise.all([...liveFlushes].map((flush) => flush()))).every(Boolean);

export interface UseAutosaveOptions extends AutosaveInput {
  onSaved?(text: string): void;
  // A save merged an outside change into the page: the view shows the merged text.
  onMerged(merged: MergedSave): void;
  // The newest text when it is newer than `text`, else null; called synchronously.
  takePending?(): string | null;
}

export function useAutosave(options: UseAutosaveOptions): {
  state: SaveState;
  flush(): Promise<boolean>;
  // The owner's editor changed the text, which takePending gives when the save is due.
  changed(): void;
  // Nothing waits to be saved, this moment, whatever the drawn state says.
  quiet(): boolean;
} {
  const [state, setState] = useState<SaveState>("saved");
  const onSaved = useLatest(options.onSaved);
  const takePending = useLatest(options.takePending);
  const onMerged = useLatest(options.onMerged);
  const saver = useRef<Autosaver | null>(null);
  // The state is drawn when the thread is free: the first keystroke after a save turns the
  // page pending, and drawing the view again then must not hold that keystroke's frame.
  const show = (next: SaveState) => startTransition(() => setState(next));
  saver.current ??= new Autosaver(show, (text) => onSaved.current?.(text), {
    onMerged: (merged) => onMerged.current(merged),
    takeLatest: () => takePending.current?.() ?? null,
  });
  const { root, rel, text, baseline, diskText, enabled, edited, paused, reviewsOutsideEdits } =
    options;

  // Also runs while the view is being removed, before its children (the editor among
  // them) are: what they have not reported yet is taken here.
  const flush = useCallback(() => {
    saver.current!.takeLatest();
    return saver.current!.flush();
  }, []);

  // A page left for another is saved with what its editor has not reported yet. The cleanup
  // runs in the commit that shows the next page, before any layout effect of it, while the
  // owner's callbacks still read the page left.
  useLayoutEffect(() => () => void flush(), [root, rel, flush]);

  useLayoutEffect(() => {
    const input: AutosaveInput = { root, rel, text, baseline, diskText, enabled, edited, paused };
    input.reviewsOutsideEdits = reviewsOutsideEdits;
    saver.current!.update(input);
  }, [root, rel, text, baseline, diskText, enabled, edited, paused, reviewsOutsideEdits]);

  useEffect(() => {
    const onBlur = () => void flush();
    window.addEventListener("blur", onBlur);
    liveFlushes.add(flush);
    return () => {
      liveFlushes.delete(flush);
      window.removeEventListener("blur", onBlur);
      void flush();
    };
  }, [flush]);

  const changed = useCallback(() => saver.current!.changed(), []);
  const quiet = useCallback(() => saver.current!.quiet(), []);
  return { state, flush, changed, quiet };
}
