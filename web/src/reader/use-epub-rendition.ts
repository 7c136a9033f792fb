// The EPUB rendition: one paginated column laid out by epub.js into the element the reader
// gives, with its click zones, resize handling, fonts, selection reporting and highlights.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Book, Contents, Rendition } from "epubjs";
import { readSourceBytes } from "@/import/source-file";
import type { ImportSource } from "@/import/types";
import { DEFAULT_READER_SETTINGS } from "@/library/types";
import { errorText } from "@/lib/error-text";
import { getCurrentWindow } from "@/lib/shell/window";
import { useLatest } from "@/lib/use-latest";
import { openReadableBook } from "./epub-book";
import { attachInputPane } from "./epub-input-pane";
import { attachEpubSelection, type SelectionArbiter } from "./epub-selection";
import { READER_BACKGROUND, READER_FOREGROUND } from "./reader-theme";
import type { ReaderLocation, SelectionInfo } from "./types";

// A place the rendition cannot show leaves it on the page it shows.
const stayOnPage = () => {};

const LOCATION_CHARS = 1024;
const RESIZE_QUIET_MS = 150;
const REDISPLAY_AFTER_RESIZE_MS = 80;
const PREV_ZONE = 0.3;
const NEXT_ZONE = 0.7;
const HIGHLIGHT_STYLE = { fill: "#fef08a", "fill-opacity": "0.5" };
const SELECTION_BACKGROUND = "rgba(53, 132, 228, 0.3)";
const DISPLAY_TO_CFI_ROUNDS = 3;
const DISPLAY_TO_CFI_STEPS = 6;
const MEASURE_FRAMES = 11;

// What epub.js offers beyond its published types.
interface ManagerInternals {
  _stageSize?: unknown;
  layout?: { format(contents: Contents): void };
}
interface RenditionInternals {
  manager?: ManagerInternals;
}
interface ViewOfSection {
  contents?: Contents;
  iframe?: HTMLIFrameElement;
}
interface RenderedSection {
  href?: string;
}
interface RelocatedLocation {
  start?: { cfi?: string; href?: string; percentage?: number };
  end?: { cfi?: string };
  atStart?: boolean;
  atEnd?: boolean;
}

export interface HighlightRect {
  x: number;
  y: number;
  yBottom: number;
}

export interface EpubRendition {
  containerRef: React.RefObject<HTMLDivElement | null>;
  ready: boolean;
  error: string | null;
  location: ReaderLocation | null;
  fontFamily: string;
  fontSize: number;
  prev(): Promise<void>;
  next(): Promise<void>;
  display(target: string): Promise<void>;
  displayToAnchor(href: string): Promise<void>;
  displayToCfi(cfi: string): Promise<void>;
  setFontFamily(family: string): void;
  setFontSize(size: number): void;
  addHighlight(cfi: string, id: string): void;
  removeHighlight(cfi: string): void;
  getBook(): Book | null;
  setResizePaused(paused: boolean): void;
  reflowNow(callback?: () => void): void;
  getHighlightRect(cfi: string): HighlightRect | null;
  waitForRendered(callback: () => void): void;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// The nine body styles of every section, in this order, as inline style properties.
function readerThemeStyles(family: string, size: number): [string, string][] {
  return [
    ["background", READER_BACKGROUND],
    ["color", READER_FOREGROUND],
    ["font-family", family],
    ["box-sizing", "border-box"],
    ["line-height", "1.8"],
    ["font-size", `${size}px`],
    ["padding", "0 0.5em"],
    ["user-select", "text"],
    ["-webkit-user-select", "text"],
  ];
}

export function applyReaderTheme(rendition: Rendition, family: string, size: number): void {
  for (const [name, value] of readerThemeStyles(family, size))
    rendition.themes.override(name, value);
}

// The same styles written into a section's body before it is first laid out. epub.js applies
// its overrides only after it has placed the page, and a target found before the text takes
// its final size would end up pages away from where it was placed.
export function presetReaderTheme(doc: Document, family: string, size: number): void {
  const body = doc.getElementsByTagNameNS("http://www.w3.org/1999/xhtml", "body")[0];
  if (!body) return;
  const preset = readerThemeStyles(family, size)
    .map(([name, value]) => `${name}: ${value}`)
    .join("; ");
  const own = body.getAttribute("style")?.trim().replace(/;$/, "");
  body.setAttribute("style", own ? `${own}; ${preset}` : preset);
}

// The start CFI of a CFI range: the text before its first "," closed again.
export function rangeStartCfi(cfi: string): string {
  const comma = cfi.indexOf(",");
  return comma < 0 ? cfi : `${cfi.slice(0, comma)})`;
}

// Where a point of the window falls on the page seen, as a fraction of the width shown.
function visibleFraction(clientX: number, container: HTMLElement): number {
  const width = container.clientWidth;
  if (!width) return 0.5;
  return (clientX - container.getBoundingClientRect().left) / width;
}

// A link of a section as the book's contents name its target: the path from the package's
// folder, with the fragment.
export function linkTarget(href: string, sectionHref: string): string | null {
  try {
    const url = new URL(href, new URL(sectionHref, "https://book.invalid/"));
    if (url.origin !== "https://book.invalid") return null;
    return decodeURIComponent(url.pathname.slice(1)) + url.hash;
  } catch {
    return null;
  }
}

// The frame in the container that shows a document.
function frameIn(container: Element | null, doc: Document | null | undefined) {
  if (!container || !doc) return null;
  return [...container.querySelectorAll("iframe")].find((f) => f.contentDocument === doc) ?? null;
}

function clearFrameTransforms(container: Element | null) {
  for (const frame of container?.querySelectorAll("iframe") ?? []) frame.style.transform = "";
}

// epub.js may scroll to a target before its section's frame has grown to all its pages; the
// page then stands between two pages until the frame has grown and the page is shown again.
// Positions are measured on whole pages only.
function onWholePage(container: HTMLElement | null): boolean {
  const stage = container?.querySelector<HTMLElement>(".epub-container");
  const width = container?.clientWidth ?? 0;
  if (!stage || !width) return true;
  const pages = stage.scrollLeft / width;
  return Math.abs(pages - Math.round(pages)) * width <= 1;
}

// A CFI range's rectangle relative to the container; null when it is not shown.
function rangeRectIn(
  rendition: Rendition | null,
  container: HTMLElement | null,
  cfi: string,
): DOMRect | null {
  if (!rendition || !container) return null;
  try {
    const range = rendition.getRange(cfi);
    const frame = range ? frameIn(container, range.startContainer.ownerDocument) : null;
    if (!range || !frame) return null;
    const r = range.getBoundingClientRect();
    const f = frame.getBoundingClientRect();
    const c = container.getBoundingClientRect();
    return new DOMRect(f.left - c.left + r.left, f.top - c.top + r.top, r.width, r.height);
  } catch {
    return null;
  }
}

// Whether a place lies on the page of a location (from its start to its end).
function pageHolds(rendition: Rendition, loc: RelocatedLocation, cfi: string | undefined): boolean {
  const start = loc?.start?.cfi;
  const end = loc?.end?.cfi;
  if (!cfi || !start || !end) return false;
  try {
    const order = rendition.epubcfi;
    return order.compare(start, cfi) <= 0 && order.compare(cfi, end) <= 0;
  } catch {
    return false;
  }
}

// Lays the rendition out anew for the container's size (its cached stage size dropped);
// returns that size.
function relayout(rendition: Rendition, el: HTMLElement): { width: number; height: number } {
  const manager = (rendition as unknown as RenditionInternals).manager;
  if (manager) manager._stageSize = undefined;
  const size = { width: el.clientWidth, height: el.clientHeight };
  rendition.resize(size.width, size.height);
  return size;
}

export function useEpubRendition(
  source: ImportSource | null,
  initialCfi: string | null | undefined,
  onFrameMouseMove: (yFraction: number, xFraction: number) => void,
  initialFontFamily: string | undefined,
  onSelected: (selection: SelectionInfo) => void,
  onMiddleClick: () => void,
  onPageClick: () => void,
  onSelectionCleared: () => void,
): EpubRendition {
  const containerRef = useRef<HTMLDivElement | null>(null);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [location, setLocation] = useState<ReaderLocation | null>(null);
  const [fontFamily, setFontFamilyState] = useState(
    initialFontFamily || DEFAULT_READER_SETTINGS.fontFamily,
  );
  const [fontSize, setFontSizeState] = useState(DEFAULT_READER_SETTINGS.fontSize);

  const bookRef = useRef<Book | null>(null);
  const renditionRef = useRef<Rendition | null>(null);
  const familyRef = useRef(fontFamily);
  const sizeRef = useRef(fontSize);
  const marked = useRef(new Map<string, string>());
  const arbiterRef = useRef<SelectionArbiter | null>(null);
  const sectionSelection = useRef<{
    doc: Document;
    released(): void;
    changed(): void;
  } | null>(null);
  const resizePaused = useRef(false);
  const laidOutSize = useRef({ width: 0, height: 0 });
  const cancelResize = useRef<() => void>(() => {});

  // The latest callbacks and start values, read when the rendition needs them.
  const initialCfiRef = useLatest(initialCfi);
  const onFrameMouseMoveRef = useLatest(onFrameMouseMove);
  const onSelectedRef = useLatest(onSelected);
  const onMiddleClickRef = useLatest(onMiddleClick);
  const onPageClickRef = useLatest(onPageClick);
  const onSelectionClearedRef = useLatest(onSelectionCleared);

  // Where the reader is: the place the book was opened at, then the start of each page the
  // reader moves to. A new layout shows it again and keeps it: the start of the page that
  // holds it in the new layout lies a little before it, and taking that instead would move
  // the reader back a page now and then, one layout after another.
  const anchor = useRef<string | undefined>(undefined);
  const relayingOut = useRef(0);
  const currentStartCfi = useCallback(
    () => anchor.current || (renditionRef.current?.location?.start?.cfi as string | undefined),
    [],
  );

  const displayToAnchor = useCallback(async (href: string) => {
    const rendition = renditionRef.current;
    if (!rendition) return;
    await rendition.display(href).catch(stayOnPage);
    const hash = href.indexOf("#");
    if (hash < 0) return;
    let id = href.slice(hash + 1);
    try {
      id = decodeURIComponent(id);
    } catch {
      // a fragment that is not percent-encoded text is used as it is
    }
    for (let frame = 0; frame < MEASURE_FRAMES; frame++) {
      await nextFrame();
      const el = containerRef.current;
      const shown = rendition.getContents() as unknown as Contents[];
      const target = id
        ? (shown.map((c) => c.document?.getElementById(id)).find((e) => e) ?? null)
        : null;
      if (!el || !el.clientWidth || !target) break;
      if (!onWholePage(el)) continue;
      const left =
        (frameIn(el, target.ownerDocument)?.getBoundingClientRect().left ?? 0) -
        el.getBoundingClientRect().left +
        target.getBoundingClientRect().left;
      if (left >= el.clientWidth - 1) await rendition.next().catch(stayOnPage);
      else if (left < -1) await rendition.prev().catch(stayOnPage);
      break;
    }
    await nextFrame();
  }, []);

  useEffect(() => {
    if (!source) return;
    const marks = marked.current;
    let cancelled = false;
    const isCancelled = () => cancelled;
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const later = (fn: () => void, ms: number) => {
      const t = setTimeout(() => {
        timers.delete(t);
        fn();
      }, ms);
      timers.add(t);
      return t;
    };
    const cleanups: (() => void)[] = [];
    let sectionCleanup: (() => void) | null = null;

    const open = async () => {
      await nextTurn();
      const el = containerRef.current;
      if (cancelled || !el) return;
      const bytes = await readSourceBytes(source);
      await nextFrame();
      if (cancelled) return;
      const book = await openReadableBook(bytes);
      if (cancelled) {
        book.destroy();
        return;
      }
      bookRef.current = book;
      laidOutSize.current = { width: el.clientWidth, height: el.clientHeight };
      book.spine.hooks.content.register((doc: Document) =>
        presetReaderTheme(doc, familyRef.current, sizeRef.current),
      );
      const rendition = book.renderTo(el, {
        width: el.clientWidth,
        height: el.clientHeight,
        flow: "paginated",
        allowScriptedContent: false,
        spread: "none",
      });
      renditionRef.current = rendition;
      applyReaderTheme(rendition, familyRef.current, sizeRef.current);
      // The book's frames never have the focus; WebKit would draw their selection in the grey
      // of an inactive window.
      rendition.themes.default({ "::selection": { background: SELECTION_BACKGROUND } });
      // The overrides' padding replaces the column padding the section was laid out with; it
      // is put back in the same task, so the section is not laid out a second time (with its
      // targets moving pages away) before epub.js would put it back itself.
      rendition.hooks.content.register((contents: Contents) =>
        (rendition as unknown as RenditionInternals).manager?.layout?.format(contents),
      );
      installHandlers(book, rendition, el);

      const start = initialCfiRef.current || undefined;
      try {
        await rendition.display(start);
        anchor.current = start;
      } catch (e) {
        if (start === undefined) throw e;
        console.warn("[epub] display() with initial CFI failed, degrading to book start:", e);
        await rendition.display();
      }
      if (cancelled) return;
      setReady(true);
      installResize(rendition, el);
      generateLocations(book);
    };

    const installHandlers = (book: Book, rendition: Rendition, el: HTMLElement) => {
      const sectionHrefs = new WeakMap<Document, string>();
      const input = attachInputPane(el, {
        onClick(clientX, link) {
          onPageClickRef.current();
          // A link the book itself follows (a footnote, a cross reference) is not a page zone.
          const sectionHref = link ? sectionHrefs.get(link.ownerDocument) : undefined;
          const target =
            link && sectionHref ? linkTarget(link.getAttribute("href") ?? "", sectionHref) : null;
          if (target) {
            void displayToAnchor(target);
            return;
          }
          const fraction = visibleFraction(clientX, el);
          if (fraction < PREV_ZONE) void turn("prev");
          else if (fraction > NEXT_ZONE) void turn("next");
          else onMiddleClickRef.current();
        },
        onMove: (y, x) => onFrameMouseMoveRef.current(y, x),
        onSelectionChanged(doc) {
          if (sectionSelection.current?.doc === doc) sectionSelection.current.changed();
        },
        onReleased(doc) {
          if (sectionSelection.current?.doc === doc) sectionSelection.current.released();
        },
        isSelectionPending: () => arbiterRef.current?.isPending() ?? false,
      });
      cleanups.push(input.detach);
      // The page has the keys, so a copy of the book's selection is made from here too.
      const onCopy = (event: ClipboardEvent) => {
        if (document.activeElement !== input.pane) return;
        const text = sectionSelection.current?.doc.getSelection()?.toString() ?? "";
        if (!text || !event.clipboardData) return;
        event.clipboardData.setData("text/plain", text);
        event.preventDefault();
      };
      document.addEventListener("copy", onCopy);
      cleanups.push(() => document.removeEventListener("copy", onCopy));

      rendition.on("rendered", (section: RenderedSection, view: ViewOfSection) => {
        sectionCleanup?.();
        sectionCleanup = null;
        const doc = view?.contents?.document;
        if (!doc || cancelled) return;
        if (section?.href) sectionHrefs.set(doc, section.href);
        // Nothing in the book takes the focus: the keys stay with the page.
        view.iframe?.setAttribute("tabindex", "-1");
        sectionCleanup = wireSection(doc, el);
      });

      rendition.on("relocated", (loc: RelocatedLocation) => {
        if (cancelled) return;
        const cfi = loc?.start?.cfi ?? "";
        if (!relayingOut.current && cfi && !pageHolds(rendition, loc, anchor.current))
          anchor.current = cfi;
        let percentage = Math.round((loc?.start?.percentage ?? 0) * 100) || 0;
        const known = book.locations.length() > 0;
        if (known && cfi) {
          try {
            const p = Math.round(book.locations.percentageFromCfi(cfi) * 100);
            if (Number.isFinite(p)) percentage = p;
          } catch {
            // keeps the first value
          }
        }
        setLocation({
          cfi,
          percentage,
          percentageKnown: known,
          href: loc?.start?.href ?? "",
          atStart: loc?.atStart ?? false,
          atEnd: loc?.atEnd ?? false,
        });
      });
    };

    const wireSection = (doc: Document, el: HTMLElement) => {
      const selection = attachEpubSelection({
        doc,
        el,
        renditionRef,
        onSelectedRef,
        onSelectionClearedRef,
        isCancelled,
      });
      arbiterRef.current = selection.arbiter;
      sectionSelection.current = { doc, released: selection.released, changed: selection.changed };
      return () => {
        selection.cleanup();
        if (arbiterRef.current === selection.arbiter) arbiterRef.current = null;
        if (sectionSelection.current?.doc === doc) sectionSelection.current = null;
      };
    };

    const turn = (direction: "prev" | "next") =>
      (direction === "prev" ? renditionRef.current?.prev() : renditionRef.current?.next())?.catch(
        () => {},
      );

    const installResize = (rendition: Rendition, el: HTMLElement) => {
      let pending: ReturnType<typeof setTimeout> | null = null;
      const cancel = () => {
        if (pending === null) return;
        clearTimeout(pending);
        timers.delete(pending);
        pending = null;
      };
      cancelResize.current = cancel;
      const onResize = () => {
        if (cancelled || resizePaused.current) return;
        cancel();
        pending = later(() => {
          pending = null;
          if (cancelled) return;
          // A size observer also reports the size it starts with; the book is laid out for it.
          const size = laidOutSize.current;
          if (size.width === el.clientWidth && size.height === el.clientHeight) return;
          const cfi = currentStartCfi();
          relayingOut.current += 1;
          laidOutSize.current = relayout(rendition, el);
          later(() => {
            if (cancelled) return;
            rendition
              .display(cfi)
              .catch(stayOnPage)
              .finally(() => (relayingOut.current -= 1));
          }, REDISPLAY_AFTER_RESIZE_MS);
        }, RESIZE_QUIET_MS);
      };
      window.addEventListener("resize", onResize);
      cleanups.push(() => window.removeEventListener("resize", onResize));
      getCurrentWindow()
        .onResized(onResize)
        .then(
          (stop) => (cancelled ? stop() : cleanups.push(stop)),
          () => {},
        );
      if (typeof ResizeObserver !== "undefined") {
        const observer = new ResizeObserver(onResize);
        observer.observe(el);
        cleanups.push(() => observer.disconnect());
      }
    };

    const generateLocations = (book: Book) => {
      book.locations.generate(LOCATION_CHARS).then(
        () => {
          if (cancelled) return;
          setLocation((loc) => {
            if (!loc) return loc;
            let percentage = loc.percentage;
            try {
              const p = Math.round(book.locations.percentageFromCfi(loc.cfi) * 100);
              if (Number.isFinite(p)) percentage = p;
            } catch {
              // keeps the value
            }
            return { ...loc, percentage, percentageKnown: true };
          });
        },
        () => {},
      );
    };

    open().catch((e) => {
      if (!cancelled) setError(errorText(e));
    });

    return () => {
      cancelled = true;
      for (const t of timers) clearTimeout(t);
      timers.clear();
      for (const c of cleanups) c();
      sectionCleanup?.();
      arbiterRef.current = null;
      cancelResize.current = () => {};
      try {
        renditionRef.current?.destroy();
      } catch {
        // already torn down
      }
      try {
        bookRef.current?.destroy();
      } catch {
        // already torn down
      }
      renditionRef.current = null;
      bookRef.current = null;
      marks.clear();
      anchor.current = undefined;
      relayingOut.current = 0;
      setReady(false);
      setError(null);
      setLocation(null);
    };
  }, [
    source,
    currentStartCfi,
    displayToAnchor,
    initialCfiRef,
    onFrameMouseMoveRef,
    onMiddleClickRef,
    onPageClickRef,
    onSelectedRef,
    onSelectionClearedRef,
  ]);

  const prev = useCallback(() => renditionRef.current?.prev() ?? Promise.resolve(), []);
  const next = useCallback(() => renditionRef.current?.next() ?? Promise.resolve(), []);
  const display = useCallback(
    (target: string) => renditionRef.current?.display(target) ?? Promise.resolve(),
    [],
  );

  const waitForRendered = useCallback((callback: () => void) => {
    renditionRef.current?.once("rendered", () => callback());
  }, []);

  // A range's rectangle relative to the container once it is laid out on a whole page (it may
  // take a few frames after a display); null when it never gets a size.
  const measureRange = useCallback(async (cfi: string): Promise<DOMRect | null> => {
    for (let i = 0; i < MEASURE_FRAMES; i++) {
      const el = containerRef.current;
      const rect = onWholePage(el) ? rangeRectIn(renditionRef.current, el, cfi) : null;
      if (rect && (rect.width || rect.height)) return rect;
      await nextFrame();
    }
    return null;
  }, []);

  const displayToCfi = useCallback(
    async (cfi: string) => {
      const rendition = renditionRef.current;
      const el = containerRef.current;
      if (!rendition || !el) return;
      const start = rangeStartCfi(cfi);
      if (!el.clientWidth) {
        await nextFrame();
        if (!el.clientWidth) {
          console.log(
            "[epub.displayToCfi] container width still 0 after rAF, giving up position correction",
          );
          return;
        }
      }
      rounds: for (let round = 0; round < DISPLAY_TO_CFI_ROUNDS; round++) {
        await rendition.display(start).catch(stayOnPage);
        for (let step = 0; step < DISPLAY_TO_CFI_STEPS; step++) {
          const rect = await measureRange(cfi);
          if (!rect) continue rounds;
          try {
            if (rect.left >= el.clientWidth - 1) await rendition.next();
            else if (rect.left < -1) await rendition.prev();
            else break rounds;
          } catch {
            break rounds;
          }
        }
      }
      await nextFrame();
    },
    [measureRange],
  );

  const restyle = useCallback(() => {
    const rendition = renditionRef.current;
    if (!rendition) return;
    applyReaderTheme(rendition, familyRef.current, sizeRef.current);
    relayingOut.current += 1;
    rendition
      .display(currentStartCfi())
      .catch(stayOnPage)
      .finally(() => (relayingOut.current -= 1));
  }, [currentStartCfi]);

  // An unchanged value lays nothing out again: the page shown stays as it is.
  const setFontFamily = useCallback(
    (family: string) => {
      if (family === familyRef.current) return;
      familyRef.current = family;
      setFontFamilyState(family);
      restyle();
    },
    [restyle],
  );

  const setFontSize = useCallback(
    (size: number) => {
      if (size === sizeRef.current) return;
      sizeRef.current = size;
      setFontSizeState(size);
      restyle();
    },
    [restyle],
  );

  // A range already marked keeps its one mark: the marks would stack otherwise.
  const addHighlight = useCallback((cfi: string, id: string) => {
    const rendition = renditionRef.current;
    if (!rendition || !cfi || marked.current.has(cfi)) return;
    try {
      rendition.annotations.highlight(cfi, { id }, undefined, "hl", HIGHLIGHT_STYLE);
      marked.current.set(cfi, id);
    } catch {
      // a range that no longer exists in the book is not marked
    }
  }, []);

  const removeHighlight = useCallback((cfi: string) => {
    try {
      renditionRef.current?.annotations.remove(cfi, "highlight");
    } catch {
      // nothing to remove
    }
    marked.current.delete(cfi);
  }, []);

  const getHighlightRect = useCallback((cfi: string): HighlightRect | null => {
    const rect = rangeRectIn(renditionRef.current, containerRef.current, cfi);
    if (!rect) return null;
    return { x: rect.left + rect.width / 2, y: rect.top, yBottom: rect.bottom };
  }, []);

  const setResizePaused = useCallback((paused: boolean) => {
    resizePaused.current = paused;
    if (paused) {
      cancelResize.current();
      clearFrameTransforms(containerRef.current);
    }
  }, []);

  const reflowNow = useCallback(
    (callback?: () => void) => {
      const rendition = renditionRef.current;
      const el = containerRef.current;
      const done = () => requestAnimationFrame(() => callback?.());
      if (!rendition || !el) {
        done();
        return;
      }
      clearFrameTransforms(el);
      const cfi = currentStartCfi();
      // epub.js shows its last location again after a new layout; before it has reported one,
      // nothing would be shown, so the page is shown here.
      const redisplays = !!rendition.location?.start;
      relayingOut.current += 1;
      const settled = () => {
        relayingOut.current -= 1;
        done();
      };
      laidOutSize.current = relayout(rendition, el);
      if (!redisplays) {
        rendition.display(cfi).catch(stayOnPage).then(settled);
        return;
      }
      if (!cfi) {
        settled();
        return;
      }
      rendition.once("rendered", () => {
        rendition.display(cfi).catch(stayOnPage).then(settled);
      });
    },
    [currentStartCfi],
  );

  const getBook = useCallback(() => bookRef.current, []);

  return {
    containerRef,
    ready,
    error,
    location,
    fontFamily,
    fontSize,
    prev,
    next,
    display,
    displayToAnchor,
    displayToCfi,
    setFontFamily,
    setFontSize,
    addHighlight,
    removeHighlight,
    getBook,
    setResizePaused,
    reflowNow,
    getHighlightRect,
    waitForRendered,
  };
}
