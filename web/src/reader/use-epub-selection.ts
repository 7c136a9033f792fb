// The reader's hold on the book's selection: the selection of the section shown is followed
// (one section at a time), the input pane's signals reach it, and a copy is made from the page.
import { useCallback, useRef, useState, type RefObject } from "react";
import type { Rendition } from "epubjs";
import { useLatest } from "@/lib/use-latest";
import type { InputPaneHandlers } from "./epub-input-pane";
import { attachEpubSelection, type SelectionArbiter } from "./epub-selection";
import type { SelectionInfo } from "./types";

interface WiredSection {
  doc: Document;
  arbiter: SelectionArbiter;
  released(): void;
  changed(): void;
  cleanup(): void;
}

type SelectionSignals = Pick<
  InputPaneHandlers,
  "onSelectionChanged" | "onReleased" | "isSelectionPending"
>;

export function useEpubSelection(
  renditionRef: RefObject<Rendition | null>,
  onSelected: (selection: SelectionInfo) => void,
  onSelectionCleared: () => void,
) {
  const onSelectedRef = useLatest(onSelected);
  const onSelectionClearedRef = useLatest(onSelectionCleared);
  const wired = useRef<WiredSection | null>(null);

  // Each section shown is let go before the next is wired: its frame is gone.
  const unwireSection = useCallback(() => {
    wired.current?.cleanup();
    wired.current = null;
  }, []);

  const wireSection = useCallback(
    (doc: Document, el: HTMLElement, isCancelled: () => boolean, isPressed: () => boolean) => {
      const selection = attachEpubSelection({
        doc,
        el,
        renditionRef,
        onSelectedRef,
        onSelectionClearedRef,
        isCancelled,
        isPressed,
      });
      wired.current = { doc, ...selection };
    },
    [renditionRef, onSelectedRef, onSelectionClearedRef],
  );

  const [selectionSignals] = useState<SelectionSignals>(() => ({
    onSelectionChanged(doc) {
      if (wired.current?.doc === doc) wired.current.changed();
    },
    onReleased(doc) {
      if (wired.current?.doc === doc) wired.current.released();
    },
    isSelectionPending: () => wired.current?.arbiter.isPending() ?? false,
  }));

  // The page has the keys, so a copy of the book's selection is made from the input pane too;
  // returns the end of it.
  const copyFromPane = useCallback((pane: HTMLElement) => {
    const onCopy = (event: ClipboardEvent) => {
      if (document.activeElement !== pane) return;
      const text = wired.current?.doc.getSelection()?.toString() ?? "";
      if (!text || !event.clipboardData) return;
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
    };
    document.addEventListener("copy", onCopy);
    return () => document.removeEventListener("copy", onCopy);
  }, []);

  return { wireSection, unwireSection, selectionSignals, copyFromPane };
}
