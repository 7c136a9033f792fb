// The selection bubble over a transcript: a selection ended in the list shows its action bar,
// a press in the list closes what is open, and leaving the view closes it too.
import { useCallback, useEffect, type RefObject } from "react";
import type { LibraryBook } from "@/library/types";
import { useStore } from "@/lib/store";
import { bubbleActions, showActionBar } from "./bubble-actions";
import { selectionInfoIn } from "./selection-rect";
import type { SelectionBubbleHostModel } from "./SelectionBubbleHost";
import { translationStore } from "./translation-store";

export interface TranscriptBubble {
  host: SelectionBubbleHostModel;
  onMouseUp(): void;
  onMouseDown(): void;
}

// rootRef: the element the bubble is placed in.
export function useTranscriptBubble(
  book: LibraryBook | undefined,
  rootRef: RefObject<HTMLDivElement | null>,
): TranscriptBubble {
  const bubble = useStore(translationStore, (s) => s.bubble);
  const apiKey = useStore(translationStore, (s) => s.apiKey);

  useEffect(() => {
    void translationStore.getState().loadApiKey();
    return () => translationStore.getState().closeBubble();
  }, []);

  const onMouseUp = useCallback(() => {
    const root = rootRef.current;
    const info = root && selectionInfoIn(root, "");
    if (!info) return;
    showActionBar(info);
  }, [rootRef]);
  const closeBubble = useCallback(() => translationStore.getState().closeBubble(), []);
  return {
    host: {
      bubble,
      closeBubble,
      ...bubbleActions({ book, bubble, apiKey, variant: "transcript" }),
    },
    onMouseUp,
    onMouseDown: () => {
      if (bubble.showActionBar || bubble.visible) closeBubble();
    },
  };
}
