// Guards the EPUB layout puts around the rendition: the wheel never scrolls the paginated
// stage, a window resize shows the re-layout overlay, and the first column is checked
// against the container until the two agree. And the rendition's own: a new layout once the
// stage has kept a new size for a moment, the reader's place shown again after each new
// layout, and a fixed page fitted after each format.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Contents, Rendition } from "epubjs";
import type { BookFormat } from "@/library/types";
import { logFailure } from "@/lib/log-failure";
import { getCurrentWindow } from "@/lib/shell/window";
import { fitFixedPage } from "./epub-fixed-layout";
import { managerOf, type LayoutInternals } from "./epub-internals";
import type { Opening } from "./epub-opening";

export const RESIZE_FLAG_MS = 400;
const COLUMN_CHECK_FIRST_MS = 60;
const COLUMN_CHECK_AFTER_REFLOW_MS = 280;
const COLUMN_CHECK_RETRY_MS = 100;
const COLUMN_CHECK_TRIES = 15;
const COLUMN_TOLERANCE_PX = 2;
const RESIZE_QUIET_MS = 150;
const REDISPLAY_AFTER_RESIZE_MS = 80;
export const WHEEL_PASSTHROUGH_ATTRIBUTE = "data-wheel-passthrough";

const placeFailed = logFailure("[epub]", "showing the place again after a new layout");

export interface EpubLayoutGuardsInput {
  ready: boolean;
  format: BookFormat | undefined;
  containerRef: RefObject<HTMLElement | null>;
  readerAreaRef: RefObject<HTMLElement | null>;
  reflowNow(): void;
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

// The new layouts under way. While one is, the page epub.js shows is not the reader's place:
// the layout shows the place again once it is done.
export interface Relayouts {
  // Returns the end of the new layout begun. One still under way after RELAYOUT_LIMIT_MS
  // counts as ended (epub.js may never show the page again, and turns would wait for ever);
  // `givenUp` is then called, so that nothing shows the old place after turns went on.
  begin(givenUp?: () => void): () => void;
  active(): boolean;
  // Resolves once no new layout is under way.
  settled(): Promise<void>;
  reset(): void;
}

// Far longer than a new layout takes (epub.js lays the section out again, then the place is
// shown on its page), short enough that a reader whose layout failed can turn again.
export const RELAYOUT_LIMIT_MS = 5000;

export function createRelayouts(): Relayouts {
  let count = 0;
  // A layout begun before a reset ends without counting.
  let generation = 0;
  let waiting: (() => void)[] = [];
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const release = () => {
    const released = waiting;
    waiting = [];
    for (const resolve of released) resolve();
  };
  return {
    begin(givenUp) {
      count += 1;
      const begun = generation;
      let ended = false;
      const end = () => {
        clearTimeout(timer);
        timers.delete(timer);
        if (ended || begun !== generation) return;
        ended = true;
        count -= 1;
        if (count === 0) release();
      };
      const timer = setTimeout(() => {
        console.warn(
          `[epub] a new layout has not ended after ${RELAYOUT_LIMIT_MS} ms; turns go on`,
        );
        givenUp?.();
        end();
      }, RELAYOUT_LIMIT_MS);
      timers.add(timer);
      return end;
    },
    active: () => count > 0,
    settled: () =>
      count === 0 ? Promise.resolve() : new Promise<void>((resolve) => waiting.push(resolve)),
    reset() {
      generation += 1;
      count = 0;
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      release();
    },
  };
}

// Lays the rendition out anew for the container's size (its cached stage size dropped);
// returns that size.
function relayout(rendition: Rendition, el: HTMLElement): { width: number; height: number } {
  const manager = managerOf(rendition);
  if (manager) manager._stageSize = undefined;
  const size = { width: el.clientWidth, height: el.clientHeight };
  rendition.resize(size.width, size.height);
  return size;
}

function clearFrameTransforms(container: Element | null) {
  for (const frame of container?.querySelectorAll("iframe") ?? []) frame.style.transform = "";
}

// epub.js formats a fixed page again whenever it reports a location; each time, the page is
// fitted after it.
const fitted = new WeakSet<object>();
function fitEveryFormat(layout: LayoutInternals) {
  if (fitted.has(layout)) return;
  fitted.add(layout);
  const format = layout.format.bind(layout);
  layout.format = (contents: Contents, ...rest: unknown[]) => {
    const formatted = format(contents, ...rest);
    if (layout.columnWidth && layout.height && contents.document)
      fitFixedPage(contents.document, { width: layout.columnWidth, height: layout.height });
    return formatted;
  };
}

export interface RenditionLayoutGuardsInput {
  containerRef: RefObject<HTMLDivElement | null>;
  renditionRef: RefObject<Rendition | null>;
  relayouts: Relayouts;
  // Shows a place on the page that holds it in the layout of now.
  showPlace(cfi: string | undefined): Promise<void>;
  // The reader's place, to be shown again after a new layout.
  currentStartCfi(): string | undefined;
  // Settles once the turns under way have reported their pages; null without one.
  turnUnderWay(): Promise<void> | null;
}

export function useRenditionLayoutGuards({
  containerRef,
  renditionRef,
  relayouts,
  showPlace,
  currentStartCfi,
  turnUnderWay,
}: RenditionLayoutGuardsInput) {
  const laidOutSize = useRef({ width: 0, height: 0 });

  // A new layout ends once its place is shown again, or has failed to be.
  const showAgain = useCallback(
    (cfi: string | undefined, laidOut: () => void) => {
      void showPlace(cfi).catch(placeFailed).finally(laidOut);
    },
    [showPlace],
  );

  // The size the rendition is first laid out for.
  const laidOutFor = useCallback((el: HTMLElement) => {
    laidOutSize.current = { width: el.clientWidth, height: el.clientHeight };
  }, []);

  // The overrides' padding replaces the column padding the section was laid out with; it is
  // put back in the same task, so the section is not laid out a second time (with its targets
  // moving pages away) before epub.js would put it back itself. A fixed page is fitted into
  // the page area in the same way.
  const formatEverySection = useCallback((rendition: Rendition, fixed: boolean) => {
    rendition.hooks.content.register((contents: Contents) => {
      const layout = managerOf(rendition)?.layout;
      if (!layout) return;
      if (fixed) fitEveryFormat(layout);
      layout.format(contents);
    });
  }, []);

  const followResize = useCallback(
    (opening: Opening, rendition: Rendition, el: HTMLElement) => {
      let pending: ReturnType<typeof setTimeout> | null = null;
      // Each new size restarts the wait, also a wait for a turn.
      let round = 0;
      const cancel = () => {
        round += 1;
        if (pending === null) return;
        opening.cancelTimer(pending);
        pending = null;
      };
      const layOutAnew = (asOf: number) => {
        if (opening.isCancelled() || asOf !== round) return;
        // A size observer also reports the size it starts with; the book is laid out for it.
        const size = laidOutSize.current;
        if (size.width === el.clientWidth && size.height === el.clientHeight) return;
        // A turn still under way ends first: the page it turns to is the place to show again.
        const turn = turnUnderWay();
        if (turn) {
          void turn.then(() => layOutAnew(asOf));
          return;
        }
        const cfi = currentStartCfi();
        const laidOut = relayouts.begin();
        laidOutSize.current = relayout(rendition, el);
        opening.later(() => {
          if (opening.isCancelled()) return;
          showAgain(cfi, laidOut);
        }, REDISPLAY_AFTER_RESIZE_MS);
      };
      const onResize = () => {
        if (opening.isCancelled()) return;
        cancel();
        const asOf = round;
        pending = opening.later(() => {
          pending = null;
          layOutAnew(asOf);
        }, RESIZE_QUIET_MS);
      };
      window.addEventListener("resize", onResize);
      opening.onEnd(() => window.removeEventListener("resize", onResize));
      getCurrentWindow()
        .onResized(onResize)
        .then(
          (stop) => opening.onEnd(stop),
          () => {},
        );
      if (typeof ResizeObserver !== "undefined") {
        const observer = new ResizeObserver(onResize);
        observer.observe(el);
        opening.onEnd(() => observer.disconnect());
      }
    },
    [relayouts, showAgain, currentStartCfi, turnUnderWay],
  );

  // The place is shown again in a layout that changed in place (a new type or size of text).
  const redisplay = useCallback(() => {
    showAgain(currentStartCfi(), relayouts.begin());
  }, [relayouts, showAgain, currentStartCfi]);

  const reflowNow = useCallback(() => {
    const rendition = renditionRef.current;
    const el = containerRef.current;
    if (!rendition || !el) return;
    clearFrameTransforms(el);
    const cfi = currentStartCfi();
    // epub.js shows its last location again after a new layout; before it has reported one,
    // nothing would be shown, so the page is shown here.
    const redisplays = !!rendition.location?.start;
    const shown = () => showAgain(cfi, laidOut);
    // A layout given up no longer shows its place: the reader may have turned on since.
    const laidOut = relayouts.begin(() => rendition.off("rendered", shown));
    laidOutSize.current = relayout(rendition, el);
    if (!redisplays) showAgain(cfi, laidOut);
    else if (!cfi) laidOut();
    else rendition.once("rendered", shown);
  }, [renditionRef, containerRef, relayouts, currentStartCfi, showAgain]);

  // The guards end with the opening.
  const endLayoutGuards = useCallback(() => relayouts.reset(), [relayouts]);

  return {
    laidOutFor,
    formatEverySection,
    followResize,
    redisplay,
    reflowNow,
    endLayoutGuards,
  };
}
