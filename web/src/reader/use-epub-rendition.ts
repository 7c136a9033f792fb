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
import { fitFixedPage } from "./epub-fixed-layout";
import { releasingViewManager } from "./epub-view-manager";
import { attachInputPane } from "./epub-input-pane";
import { firstCharacterOnPage, rangeSide, type PageRun } from "./epub-page-place";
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
const LANDING_STEPS = 8;

// What epub.js offers beyond its published types.
interface LayoutInternals {
  format(contents: Contents, ...rest: unknown[]): unknown;
  columnWidth?: number;
  height?: number;
}
interface ManagerInternals {
  _stageSize?: unknown;
  layout?: LayoutInternals;
  settings?: { axis?: string; direction?: string };
  views?: {
    first(): (ViewOfSection & { section?: { href?: string; index?: number } }) | undefined;
  };
}
interface RenditionInternals {
  manager?: ManagerInternals;
}
interface ViewOfSection {
  contents?: Contents;
  iframe?: HTMLIFrameElement;
}
// The package's rendering properties, which epub.js reads but does not type.
interface PackageRendering {
  direction?: string | null;
  layout?: string;
}
const packageMetadata = (book: Book) =>
  (book.packaging?.metadata ?? {}) as unknown as PackageRendering;
interface RenderedSection {
  href?: string;
}
interface RelocatedLocation {
  start?: { cfi?: string; href?: string; percentage?: number; index?: number };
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
  // The book's page progression: a right-to-left book turns forward to the left.
  rightToLeft: boolean;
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

// How the pages of the book follow each other on the screen.
function pageRun(rendition: Rendition): PageRun {
  const settings = (rendition as unknown as RenditionInternals).manager?.settings;
  if (settings?.axis === "vertical") return "vertical";
  return settings?.direction === "rtl" ? "rtl" : "ltr";
}

const shownContents = (rendition: Rendition) => rendition.getContents() as unknown as Contents[];

// The start of the page a location names: the first character on the page itself of the
// text epub.js starts it with; for a page without text (a picture or a sound alone), the
// section's body, which epub.js names no place in.
function pageStartCfi(rendition: Rendition, el: HTMLElement, loc: RelocatedLocation): string {
  const cfi = loc?.start?.cfi;
  try {
    if (!cfi) {
      const contents = shownContents(rendition)[0];
      const body = contents?.document?.body;
      return body ? contents.cfiFromNode(body) : "";
    }
    const range = rendition.getRange(cfi);
    const frame = range ? frameIn(el, range.startContainer.ownerDocument) : null;
    if (!range || !frame) return cfi;
    const page = el.getBoundingClientRect();
    const first = firstCharacterOnPage(range, frame, page, pageRun(rendition));
    const doc = first?.startContainer.ownerDocument;
    const contents = shownContents(rendition).find((c) => c.document === doc);
    return first && contents ? contents.cfiFromRange(first) : cfi;
  } catch {
    return cfi ?? "";
  }
}

// Where a place lies against the page shown (-1 before, 1 after, 0 on it), judged by its
// first character; null when it is not in the section shown or cannot be measured.
function placeSide(rendition: Rendition, el: HTMLElement, cfi: string): -1 | 0 | 1 | null {
  try {
    const range = rendition.getRange(cfi);
    const frame = range ? frameIn(el, range.startContainer.ownerDocument) : null;
    if (!range || !frame) return null;
    const node = range.startContainer;
    const measured = range.cloneRange();
    if (node.nodeType === Node.TEXT_NODE && range.startOffset < (node as Text).length)
      measured.setEnd(node, range.startOffset + 1);
    return rangeSide(measured, frame, el.getBoundingClientRect(), pageRun(rendition));
  } catch {
    return null;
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
  const [rightToLeft, setRightToLeft] = useState(false);
  const rightToLeftRef = useRef(false);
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
  const fixedLayout = useRef(false);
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
  // Shows a place on the page that holds it; the pages passed on the way are not reported.
  const showPlace = useRef<(cfi: string | undefined) => Promise<void>>(async () => {});
  // After a page turn: a page epub.js reported nothing for becomes the location by itself.
  const afterTurn = useRef<() => Promise<void>>(async () => {});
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
    let placing = 0;
    let publishedHref = "";
    let sectionCleanup: (() => void) | null = null;

    const open = async () => {
      await nextTurn();
      const el = containerRef.current;
      if (cancelled || !el) return;
      const bytes = await readSourceBytes(source);
      await nextFrame();
      if (cancelled) return;
      const book = await openReadableBook(bytes);
      const { Rendition } = await import("epubjs");
      if (cancelled) {
        book.destroy();
        return;
      }
      bookRef.current = book;
      laidOutSize.current = { width: el.clientWidth, height: el.clientHeight };
      // A fixed-layout page is a picture of its own: the reader's type and margins stay out.
      const fixed = packageMetadata(book).layout === "pre-paginated";
      fixedLayout.current = fixed;
      if (!fixed)
        book.spine.hooks.content.register((doc: Document) =>
          presetReaderTheme(doc, familyRef.current, sizeRef.current),
        );
      const rendition = book.renderTo(el, {
        width: el.clientWidth,
        height: el.clientHeight,
        flow: "paginated",
        allowScriptedContent: false,
        spread: "none",
        manager: releasingViewManager(Rendition),
      });
      renditionRef.current = rendition;
      rightToLeftRef.current = packageMetadata(book).direction === "rtl";
      setRightToLeft(rightToLeftRef.current);
      if (!fixed) applyReaderTheme(rendition, familyRef.current, sizeRef.current);
      // The book's frames never have the focus; WebKit would draw their selection in the grey
      // of an inactive window.
      rendition.themes.default({ "::selection": { background: SELECTION_BACKGROUND } });
      // The overrides' padding replaces the column padding the section was laid out with; it
      // is put back in the same task, so the section is not laid out a second time (with its
      // targets moving pages away) before epub.js would put it back itself. A fixed page is
      // fitted into the page area in the same way.
      rendition.hooks.content.register((contents: Contents) => {
        const layout = (rendition as unknown as RenditionInternals).manager?.layout;
        if (!layout) return;
        if (fixed) fitEveryFormat(layout);
        layout.format(contents);
      });
      installHandlers(rendition, el);

      const start = initialCfiRef.current || undefined;
      placing += 1;
      try {
        await rendition.display(start);
        anchor.current = start;
        if (start) await landOn(rendition, el, start);
      } catch (e) {
        if (start === undefined) throw e;
        console.warn("[epub] display() with initial CFI failed, degrading to book start:", e);
        await rendition.display();
      } finally {
        placing -= 1;
      }
      if (cancelled) return;
      publishShown(rendition, el);
      setReady(true);
      installResize(rendition, el);
      generateLocations(book);
    };

    const installHandlers = (rendition: Rendition, el: HTMLElement) => {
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
          const [left, right] = rightToLeftRef.current
            ? (["next", "prev"] as const)
            : (["prev", "next"] as const);
          if (fraction < PREV_ZONE) void turn(left);
          else if (fraction > NEXT_ZONE) void turn(right);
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
        // epub.js shows its own record of the page again after a new layout: it names the
        // page by the place on it, even while the page is not reported.
        const own = (rendition as unknown as { location?: RelocatedLocation }).location;
        if (own?.start && own === loc)
          own.start.cfi = pageStartCfi(rendition, el, loc) || undefined;
        // A new layout shows the place again when it is done; epub.js shows its last page
        // itself before that.
        if (placing > 0 || relayingOut.current > 0) return;
        publish(rendition, el, loc);
      });
    };

    // A page shown by a turn or a new layout becomes the location. Pages passed while a
    // place is being shown are not: they would be saved as where the reader is.
    const publish = (rendition: Rendition, el: HTMLElement, loc: RelocatedLocation) => {
      const book = bookRef.current;
      if (!book) return;
      const cfi = pageStartCfi(rendition, el, loc);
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
      publishedHref = loc?.start?.href ?? "";
      setLocation({
        cfi,
        percentage,
        percentageKnown: known,
        href: loc?.start?.href ?? "",
        atStart: loc?.atStart ?? false,
        atEnd: loc?.atEnd ?? false,
      });
    };

    // The page shown now; epub.js reports none for a page without text, which is then told
    // by its section.
    const publishShown = (rendition: Rendition, el: HTMLElement) => {
      let loc: RelocatedLocation | undefined;
      try {
        loc = rendition.currentLocation() as unknown as RelocatedLocation;
      } catch {
        loc = undefined;
      }
      if (loc?.start?.href) {
        publish(rendition, el, loc);
        return;
      }
      const section = (rendition as unknown as RenditionInternals).manager?.views?.first()?.section;
      const spine = bookRef.current?.spine;
      if (!section?.href || !spine) return;
      const index = section.index ?? -1;
      publish(rendition, el, {
        start: { href: section.href },
        atStart: index === spine.first()?.index,
        atEnd: index === spine.last()?.index,
      });
    };

    // Moves the page until the place's first character is on it: epub.js stops a page short
    // of a place in vertical text, and a page may have grown since the place was taken.
    const landOn = async (rendition: Rendition, el: HTMLElement, cfi: string) => {
      for (let step = 0; step < LANDING_STEPS && !cancelled; step++) {
        const side = placeSide(rendition, el, cfi);
        if (!side) return;
        try {
          await (side < 0 ? rendition.prev() : rendition.next());
        } catch {
          return;
        }
        await nextFrame();
      }
    };

    // epub.js reports a page one frame after the turn has ended.
    afterTurn.current = async () => {
      await nextFrame();
      await nextFrame();
      const rendition = renditionRef.current;
      const el = containerRef.current;
      if (cancelled || placing > 0 || !rendition || !el) return;
      const shown = (rendition as unknown as RenditionInternals).manager?.views?.first()?.section;
      if (shown?.href && shown.href !== publishedHref) publishShown(rendition, el);
    };

    showPlace.current = async (cfi: string | undefined) => {
      const rendition = renditionRef.current;
      const el = containerRef.current;
      if (!rendition || !el) return;
      placing += 1;
      try {
        await rendition.display(cfi).catch(stayOnPage);
        if (cfi) await landOn(rendition, el, cfi);
      } finally {
        placing -= 1;
      }
      if (!cancelled) publishShown(rendition, el);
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
      (direction === "prev" ? renditionRef.current?.prev() : renditionRef.current?.next())
        ?.then(() => void afterTurn.current())
        // A turn the rendition cannot make leaves the page shown.
        .catch(() => {});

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
            void showPlace.current(cfi).finally(() => (relayingOut.current -= 1));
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
      showPlace.current = async () => {};
      afterTurn.current = async () => {};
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
      rightToLeftRef.current = false;
      setRightToLeft(false);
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

  const prev = useCallback(
    async () => renditionRef.current?.prev().then(() => void afterTurn.current()),
    [],
  );
  const next = useCallback(
    async () => renditionRef.current?.next().then(() => void afterTurn.current()),
    [],
  );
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
    if (!rendition || fixedLayout.current) return;
    applyReaderTheme(rendition, familyRef.current, sizeRef.current);
    relayingOut.current += 1;
    void showPlace.current(currentStartCfi()).finally(() => (relayingOut.current -= 1));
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
        void showPlace.current(cfi).then(settled);
        return;
      }
      if (!cfi) {
        settled();
        return;
      }
      rendition.once("rendered", () => {
        void showPlace.current(cfi).then(settled);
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
    rightToLeft,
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
