// The reader's keys. Escape steps back one layer at a time; the page keys count only outside
// the table of contents and outside anything that takes typing, and Space outside anything
// it activates too. A header button keeps the focus after its panel closes: the arrows still
// turn pages there.
import { useEffect } from "react";
import { useLatest } from "@/lib/use-latest";
import type { BubbleState } from "./translation-store";

const TYPING_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT"]);
const ACTIVATED_TAGS = new Set(["BUTTON", "A"]);
const SIDES_SWAPPED: Record<string, string> = { ArrowLeft: "ArrowRight", ArrowRight: "ArrowLeft" };

export function takesTyping(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (TYPING_TAGS.has(target.tagName)) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  const role = target.getAttribute("role");
  if (role === "textbox" || role === "combobox") return true;
  return target.closest('[contenteditable="true"]') !== null;
}

export function isEditableTarget(target: EventTarget | null): boolean {
  return takesTyping(target) || (target instanceof Element && ACTIVATED_TAGS.has(target.tagName));
}

export interface ReaderKeyboardOptions {
  goNext(): void;
  goPrev(): void;
  onClose(): void;
  tocOpen: boolean;
  setTocOpen(open: boolean): void;
  // The settings sheet handles its own Escape; the reader then leaves the key alone.
  settingsOpen: boolean;
  immersive: boolean;
  setImmersive(on: boolean): void;
  bubble: BubbleState;
  closeBubble(): void;
  // A book read right to left turns forward to the left: the side arrows follow its pages.
  rightToLeft?: boolean;
}

export function useReaderKeyboard(options: ReaderKeyboardOptions): void {
  const current = useLatest(options);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const o = current.current;
      if (event.key === "Escape") {
        if (o.settingsOpen) return;
        if (o.bubble.showActionBar || o.bubble.visible) o.closeBubble();
        else if (o.immersive) o.setImmersive(false);
        else if (o.tocOpen) o.setTocOpen(false);
        else o.onClose();
        return;
      }
      if (o.tocOpen || o.settingsOpen || takesTyping(event.target)) return;
      let turn: (() => void) | null = null;
      const key = o.rightToLeft ? (SIDES_SWAPPED[event.key] ?? event.key) : event.key;
      switch (key) {
        case "ArrowRight":
        case "ArrowDown":
        case "PageDown":
          turn = o.goNext;
          break;
        case "ArrowLeft":
        case "ArrowUp":
        case "PageUp":
          turn = o.goPrev;
          break;
        case " ":
          if (!isEditableTarget(event.target)) turn = event.shiftKey ? o.goPrev : o.goNext;
          break;
      }
      if (!turn) return;
      event.preventDefault();
      turn();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [current]);
}
