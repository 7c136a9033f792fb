// The timed parts of the reading stage's chrome: the nav pill and the two page buttons,
// which show on approach and hide after a while, and the cover that covers the stage until
// the book is laid out.
import { useCallback, useEffect, useRef, useState } from "react";

export const NAV_HIDE_MS = 1200;
export const BUTTON_HIDE_MS = 800;
export const COVER_MIN_MS = 1200;
export const COVER_FADE_MS = 700;
// The pointer below this fraction of the stage's height shows the nav pill.
export const NAV_POINTER_FRACTION = 0.72;

type Timer = ReturnType<typeof setTimeout> | null;

// One visibility with a hide timer.
function useTimedVisibility(hideAfterMs: number) {
  const [visible, setVisible] = useState(false);
  const timer = useRef<Timer>(null);
  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const show = useCallback(() => {
    cancel();
    setVisible(true);
  }, []);
  const hideLater = useCallback(() => {
    cancel();
    timer.current = setTimeout(() => {
      timer.current = null;
      setVisible(false);
    }, hideAfterMs);
  }, [hideAfterMs]);
  useEffect(() => cancel, []);
  return [visible, show, hideLater] as const;
}

export interface ReaderChromeState {
  navVisible: boolean;
  showNav(): void;
  scheduleHide(): void;
  leftBtnVisible: boolean;
  rightBtnVisible: boolean;
  showLeftBtn(): void;
  hideLeftBtn(): void;
  showRightBtn(): void;
  hideRightBtn(): void;
}

export function useReaderChromeState(): ReaderChromeState {
  const [navVisible, showNav, scheduleHide] = useTimedVisibility(NAV_HIDE_MS);
  const [leftBtnVisible, showLeftBtn, hideLeftBtn] = useTimedVisibility(BUTTON_HIDE_MS);
  const [rightBtnVisible, showRightBtn, hideRightBtn] = useTimedVisibility(BUTTON_HIDE_MS);
  return {
    navVisible,
    showNav,
    scheduleHide,
    leftBtnVisible,
    rightBtnVisible,
    showLeftBtn,
    hideLeftBtn,
    showRightBtn,
    hideRightBtn,
  };
}

export type CoverPhase = "show" | "fade" | "done";

// "show" until the book is ready and at least 1.2 s have passed since the reader started
// (an error fades it at once); "fade" for 0.7 s; then "done". A hook under the name the
// reader knows it by, called only at the top of the controller.
/* eslint-disable react-hooks/rules-of-hooks */
export function coverPhaseTimer(ready: boolean, error: string | null): CoverPhase {
  const [phase, setPhase] = useState<CoverPhase>("show");
  const [startedAt] = useState(() => Date.now());
  useEffect(() => {
    if (phase !== "show" || (!ready && !error)) return;
    const wait = error ? 0 : Math.max(0, COVER_MIN_MS - (Date.now() - startedAt));
    const timer = setTimeout(() => setPhase("fade"), wait);
    return () => clearTimeout(timer);
  }, [phase, ready, error, startedAt]);
  useEffect(() => {
    if (phase !== "fade") return;
    const timer = setTimeout(() => setPhase("done"), COVER_FADE_MS);
    return () => clearTimeout(timer);
  }, [phase]);
  return phase;
}
/* eslint-enable react-hooks/rules-of-hooks */

const COVER_COLORS = [
  "#1a1a2e",
  "#16213e",
  "#1a472a",
  "#2d1b69",
  "#4a1942",
  "#2c3e50",
  "#1b2a4a",
  "#3d2314",
];

// A colour of its own for a book without a cover image, from its title.
export function coverColor(title: string): string {
  let h = 0;
  for (let i = 0; i < title.length; i++) h = (Math.imul(h, 31) + title.charCodeAt(i)) | 0;
  return COVER_COLORS[Math.abs(h) % COVER_COLORS.length]!;
}
