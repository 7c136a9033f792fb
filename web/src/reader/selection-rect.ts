// The window's selection as the scrolling readers report it: its trimmed text, with the
// horizontal centre, top and bottom of its rectangle relative to the given element.
import type { SelectionInfo } from "./types";

export function selectionInfoIn(element: HTMLElement, cfiRange: string): SelectionInfo | null {
  const selection = window.getSelection();
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return null;
  const selectedText = selection.toString().trim();
  if (!selectedText) return null;
  const box = selection.getRangeAt(0).getBoundingClientRect();
  const origin = element.getBoundingClientRect();
  return {
    cfiRange,
    selectedText,
    contextSentence: selectedText,
    x: box.left + box.width / 2 - origin.left,
    y: box.top - origin.top,
    yBottom: box.bottom - origin.top,
  };
}
