// The selection bubble of the book readers over the area that shows the book: the action bar
// while a selection waits for an action, the card once one was chosen, closed by a press
// outside it and when the view goes away.
import { useEffect, useRef, useState, type RefObject } from "react";
import type { BubbleState } from "@/reader/translation-store";
import type { BubbleActions } from "./bubble-actions";
import { SelectionBubble } from "./SelectionBubble";
import { TranslationCard } from "./TranslationCard";

const FALLBACK_SIZE = { width: 800, height: 600 };

// The element's size, kept up to date; 800 × 600 while there is no element.
function useElementSize(ref: RefObject<HTMLElement | null>) {
  const [size, setSize] = useState(FALLBACK_SIZE);
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setSize({ width: element.clientWidth, height: element.clientHeight });
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

export interface SelectionBubbleHostModel extends BubbleActions {
  bubble: BubbleState;
  closeBubble(): void;
}

export function SelectionBubbleHost({
  vm,
  sizeElement,
  hint,
}: {
  vm: SelectionBubbleHostModel;
  sizeElement: RefObject<HTMLElement | null>;
  // A line beside the action bar.
  hint?: string;
}) {
  const { width, height } = useElementSize(sizeElement);
  const { bubble } = vm;
  const close = useRef(vm.closeBubble);
  useEffect(() => {
    close.current = vm.closeBubble;
  });
  // The bubble's state is the page's, shared by every reader: a card left open when its view
  // goes away would be drawn by the next view that hosts a bubble (a feed item, say).
  useEffect(() => () => close.current(), []);
  // A press anywhere outside the card closes it, as it closes a popover.
  const cardShown = bubble.visible;
  useEffect(() => {
    if (!cardShown) return;
    const onPress = (e: PointerEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (!target?.closest('[role="dialog"][aria-label="翻译"]')) close.current();
    };
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, [cardShown]);
  return (
    <>
      {bubble.showActionBar && (
        <SelectionBubble
          x={bubble.x}
          y={bubble.y}
          yBottom={bubble.yBottom}
          containerWidth={width}
          onTranslate={vm.handleActionBarTranslate}
          onSave={vm.handleActionBarSave}
          hint={hint}
        />
      )}
      <TranslationCard
        bubble={bubble}
        containerWidth={width}
        containerHeight={height}
        onSave={vm.handleSaveTranslation}
        onClose={vm.closeBubble}
        onRetry={vm.handleRetryTranslation}
      />
    </>
  );
}
