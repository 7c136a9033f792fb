// The EPUB rendition: one paginated column laid out by epub.js into the element the reader
// gives, with its click zones, fonts and the book's direction; the place, the layout guards,
// the selection and the highlights are held by hooks of their own, composed here.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Book, Rendition } from "epubjs";
import { readSourceBytes } from "@/import/source-file";
import type { ImportSource } from "@/import/types";
import { DEFAULT_READER_SETTINGS } from "@/library/types";
import { errorText } from "@/lib/error-text";
import { useLatest } from "@/lib/use-latest";
import { openReadableBook } from "./epub-book";
import { attachInputPane } from "./epub-input-pane";
import {
  nextFrame,
  packageMetadata,
  type RenderedSection,
  type ViewOfSection,
} from "./epub-internals";
import { createRelayouts, useRenditionLayoutGuards } from "./epub-layout-guards";
import { startOpening } from "./epub-opening";
import { releasingViewManager } from "./epub-view-manager";
import { READER_BACKGROUND, READER_FOREGROUND } from "./reader-theme";
import type { ReaderLocation, SelectionInfo } from "./types";
import { useEpubHighlights } from "./use-epub-highlights";
import { useEpubPosition } from "./use-epub-position";
import { useEpubSelection } from "./use-epub-selection";

const PREV_ZONE = 0.3;
const NEXT_ZONE = 0.7;
const SELECTION_BACKGROUND = "rgba(53, 132, 228, 0.3)";

export interface EpubRendition {
  containerRef: React.RefObject<HTMLDivElement | null>;
  ready: boolean;
  error: string | null;
  location: ReaderLocation | null;
  // The book's page progression: a right-to-left book turns forward to the left.
  rightToLeft: boolean;
  prev(): Promise<void>;
  next(): Promise<void>;
  displayToAnchor(href: string): Promise<void>;
  setFontFamily(family: string): void;
  setFontSize(size: number): void;
  addHighlight(cfi: string, id: string): void;
  reflowNow(): void;
}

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
  const [rightToLeft, setRightToLeft] = useState(false);
  const rightToLeftRef = useRef(false);

  const bookRef = useRef<Book | null>(null);
  const renditionRef = useRef<Rendition | null>(null);
  const familyRef = useRef(initialFontFamily || DEFAULT_READER_SETTINGS.fontFamily);
  const sizeRef = useRef(DEFAULT_READER_SETTINGS.fontSize);
  const fixedLayout = useRef(false);

  // The latest callbacks and start values, read when the rendition needs them.
  const initialCfiRef = useLatest(initialCfi);
  const onFrameMouseMoveRef = useLatest(onFrameMouseMove);
  const onMiddleClickRef = useLatest(onMiddleClick);
  const onPageClickRef = useLatest(onPageClick);

  const [relayouts] = useState(createRelayouts);
  const {
    location,
    currentStartCfi,
    showPlace,
    turnUnderWay,
    displayToAnchor,
    prev,
    next,
    turnPage,
    followPlace,
    forgetPlace,
  } = useEpubPosition({ containerRef, renditionRef, bookRef, relayouts });
  const { laidOutFor, formatEverySection, followResize, redisplay, reflowNow, endLayoutGuards } =
    useRenditionLayoutGuards({
      containerRef,
      renditionRef,
      relayouts,
      showPlace,
      currentStartCfi,
      turnUnderWay,
    });
  const { wireSection, unwireSection, selectionSignals, copyFromPane } = useEpubSelection(
    renditionRef,
    onSelected,
    onSelectionCleared,
  );
  const { addHighlight, forgetHighlights } = useEpubHighlights(renditionRef);

  useEffect(() => {
    if (!source) return;
    const opening = startOpening();
    const place = followPlace(opening);

    const open = async () => {
      await nextTurn();
      const el = containerRef.current;
      if (opening.isCancelled() || !el) return;
      const bytes = await readSourceBytes(source);
      await nextFrame();
      if (opening.isCancelled()) return;
      const book = await openReadableBook(bytes);
      const { Rendition } = await import("epubjs");
      if (opening.isCancelled()) {
        book.destroy();
        return;
      }
      bookRef.current = book;
      laidOutFor(el);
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
      formatEverySection(rendition, fixed);
      installHandlers(rendition, el);

      await place.openAt(rendition, el, initialCfiRef.current || undefined);
      if (opening.isCancelled()) return;
      setReady(true);
      followResize(opening, rendition, el);
      place.countLocations(book);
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
          if (fraction < PREV_ZONE) void turnPage(left);
          else if (fraction > NEXT_ZONE) void turnPage(right);
          else onMiddleClickRef.current();
        },
        onMove: (y, x) => onFrameMouseMoveRef.current(y, x),
        ...selectionSignals,
      });
      opening.onEnd(input.detach);
      opening.onEnd(copyFromPane(input.pane));

      rendition.on("rendered", (section: RenderedSection, view: ViewOfSection) => {
        if (opening.isCancelled()) return;
        unwireSection();
        const doc = view?.contents?.document;
        if (!doc) return;
        if (section?.href) sectionHrefs.set(doc, section.href);
        // Nothing in the book takes the focus: the keys stay with the page.
        view.iframe?.setAttribute("tabindex", "-1");
        wireSection(doc, el, opening.isCancelled, input.isPressed);
      });
      place.watch(rendition, el);
    };

    open().catch((e) => {
      if (!opening.isCancelled()) setError(errorText(e));
    });

    return () => {
      opening.end();
      unwireSection();
      endLayoutGuards();
      forgetPlace();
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
      forgetHighlights();
      rightToLeftRef.current = false;
      setRightToLeft(false);
      setReady(false);
      setError(null);
    };
  }, [
    source,
    initialCfiRef,
    onFrameMouseMoveRef,
    onMiddleClickRef,
    onPageClickRef,
    followPlace,
    forgetPlace,
    displayToAnchor,
    turnPage,
    laidOutFor,
    formatEverySection,
    followResize,
    endLayoutGuards,
    wireSection,
    unwireSection,
    selectionSignals,
    copyFromPane,
    forgetHighlights,
  ]);

  const restyle = useCallback(() => {
    const rendition = renditionRef.current;
    if (!rendition || fixedLayout.current) return;
    applyReaderTheme(rendition, familyRef.current, sizeRef.current);
    redisplay();
  }, [redisplay]);

  // An unchanged value lays nothing out again: the page shown stays as it is.
  const setFontFamily = useCallback(
    (family: string) => {
      if (family === familyRef.current) return;
      familyRef.current = family;
      restyle();
    },
    [restyle],
  );

  const setFontSize = useCallback(
    (size: number) => {
      if (size === sizeRef.current) return;
      sizeRef.current = size;
      restyle();
    },
    [restyle],
  );

  return {
    containerRef,
    ready,
    error,
    location,
    rightToLeft,
    prev,
    next,
    displayToAnchor,
    setFontFamily,
    setFontSize,
    addHighlight,
    reflowNow,
  };
}
