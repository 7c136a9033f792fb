// Guards the EPUB layout puts around the rendition: the wheel never scrolls the paginated
// stage, a window resize shows the re-layout overlay, and the first column is checked
// against the container until the two agree.
import { useEffect, useRef, useState, type RefObject } from "react";
import type { BookFormat } from "@/library/types";

export const RESIZE_FLAG_MS = 400;
const COLUMN_CHECK_FIRST_MS = 60;
const COLUMN_CHECK_AFTER_REFLOW_MS = 280;
const COLUMN_CHECK_RETRY_MS = 100;
const COLUMN_CHECK_TRIES = 15;
const COLUMN_TOLERANCE_PX = 2;
export const WHEEL_PASSTHROUGH_ATTRIBUTE = "data-wheel-passthrough";

export interface EpubLayoutGuardsInput {
  ready: boolean;
  format: BookFormat | undefined;
  containerRef: RefObject<HTMLElement | null>;
  readerAreaRef: RefObject<HTMLElement | null>;
  reflowNow(callback?: () => void): void;
}

// The computed column width of the first frame's body; 0 when there is none yet.
function firstColumnWidth(container: HTMLElement): number {
  try {
    const body = container.querySelector("iframe")?.contentDocument?.body;
    if (!body) return 0;
    const view = body.ownerDocument.defaultView;
    const style = view?.getComputedStyle(body);
    // Vertical text runs its columns down the page: their width is never the page's.
    if (style?.writingMode.startsWith("vertical")) return container.clientWidth;
    const width = parseFloat(style?.columnWidth ?? "");
    return Number.isFinite(width) ? width : 0;
  } catch {
    return 0;
  }
}

// A hook under the name the reader knows it by, called only at the top of the controller.
/* eslint-disable react-hooks/rules-of-hooks */
export function epubLayoutGuards({
  ready,
  format,
  containerRef,
  readerAreaRef,
  reflowNow,
}: EpubLayoutGuardsInput): { isResizing: boolean } {
  const [isResizing, setIsResizing] = useState(false);

  useEffect(() => {
    if (!ready) return;
    const onWheel = (event: WheelEvent) => {
      const stage = readerAreaRef.current?.getBoundingClientRect();
      if (!stage) return;
      const inside =
        event.clientX >= stage.left &&
        event.clientX <= stage.right &&
        event.clientY >= stage.top &&
        event.clientY <= stage.bottom;
      if (!inside) return;
      const target = event.target as Element | null;
      if (target?.closest?.(`[${WHEEL_PASSTHROUGH_ATTRIBUTE}]`)) return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("wheel", onWheel, { capture: true, passive: false });
    return () => window.removeEventListener("wheel", onWheel, { capture: true });
  }, [ready, readerAreaRef]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onResize = () => {
      setIsResizing(true);
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        setIsResizing(false);
      }, RESIZE_FLAG_MS);
    };
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      if (timer !== null) clearTimeout(timer);
    };
  }, []);

  const reflow = useRef(reflowNow);
  reflow.current = reflowNow;
  // Checked once the book is laid out: a new layout while it is still being laid out would
  // leave nothing shown.
  const isEpub = format === "epub";
  useEffect(() => {
    if (!isEpub || !ready) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let tries = 0;
    const check = () => {
      timer = null;
      const container = containerRef.current;
      const w = container?.clientWidth ?? 0;
      const c = container ? firstColumnWidth(container) : 0;
      tries += 1;
      if (w > 0 && c > 0 && Math.abs(w - c) <= COLUMN_TOLERANCE_PX) return;
      if (tries >= COLUMN_CHECK_TRIES) return;
      if (w > 0 && c > 0) {
        reflow.current();
        timer = setTimeout(check, COLUMN_CHECK_AFTER_REFLOW_MS);
      } else {
        timer = setTimeout(check, COLUMN_CHECK_RETRY_MS);
      }
    };
    timer = setTimeout(check, COLUMN_CHECK_FIRST_MS);
    return () => {
      if (timer !== null) clearTimeout(timer);
    };
  }, [isEpub, ready, containerRef, reflow]);

  return { isResizing };
}
/* eslint-enable react-hooks/rules-of-hooks */
