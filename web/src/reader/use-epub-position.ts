// Where the reader is in an EPUB: the place reported for the page shown, a saved place shown
// on the page that holds it, jumps to an anchor, and the page reported after a turn.
import { useCallback, useRef, useState, type RefObject } from "react";
import type { Book, Rendition } from "epubjs";
import { nextFrame, shownSection, type RelocatedLocation } from "./epub-internals";
import { jumpToAnchor, stayOnPage } from "./epub-jumps";
import type { Relayouts } from "./epub-layout-guards";
import type { Opening } from "./epub-opening";
import { pageHolds, pageStartCfi, placeSide } from "./epub-page-place";
import type { ReaderLocation } from "./types";

const LOCATION_CHARS = 1024;
const LANDING_STEPS = 8;

export interface EpubPositionInput {
  containerRef: RefObject<HTMLDivElement | null>;
  renditionRef: RefObject<Rendition | null>;
  bookRef: RefObject<Book | null>;
  relayouts: Relayouts;
}

export function useEpubPosition({
  containerRef,
  renditionRef,
  bookRef,
  relayouts,
}: EpubPositionInput) {
  const [location, setLocation] = useState<ReaderLocation | null>(null);

  // Where the reader is: the place the book was opened at, then the start of each page the
  // reader moves to. A new layout shows it again and keeps it: the start of the page that
  // holds it in the new layout lies a little before it, and taking that instead would move
  // the reader back a page now and then, one layout after another.
  const anchor = useRef<string | undefined>(undefined);
  // Shows a place on the page that holds it; the pages passed on the way are not reported.
  const showPlaceOfOpening = useRef<(cfi: string | undefined) => Promise<void>>(async () => {});
  // After a page turn: a page epub.js reported nothing for becomes the location by itself.
  const afterTurn = useRef<() => Promise<void>>(async () => {});
  const currentStartCfi = useCallback(
    () => anchor.current || (renditionRef.current?.location?.start?.cfi as string | undefined),
    [renditionRef],
  );
  const showPlace = useCallback((cfi: string | undefined) => showPlaceOfOpening.current(cfi), []);
  const displayToAnchor = useCallback(
    (href: string) => jumpToAnchor({ renditionRef, containerRef }, href),
    [renditionRef, containerRef],
  );

  // The turns whose page is not reported yet: a new layout waits for them, since it shows
  // again the place reported last.
  const turnsUnderWay = useRef(new Set<Promise<void>>());
  const turnUnderWay = useCallback(() => {
    const turns = turnsUnderWay.current;
    return turns.size ? Promise.all(turns).then(() => {}) : null;
  }, []);
  // A turn asked for while the book is laid out anew waits until the layout has shown the
  // place again and turns from there: the layout would show the place of before it otherwise.
  const step = useCallback(
    async (direction: "prev" | "next") => {
      if (relayouts.active()) await relayouts.settled();
      const rendition = renditionRef.current;
      if (!rendition) return;
      const turned = direction === "prev" ? rendition.prev() : rendition.next();
      const reported = turned.then(() => afterTurn.current()).catch(() => {});
      turnsUnderWay.current.add(reported);
      void reported.then(() => turnsUnderWay.current.delete(reported));
      await turned;
    },
    [renditionRef, relayouts],
  );
  const prev = useCallback(() => step("prev"), [step]);
  const next = useCallback(() => step("next"), [step]);
  // A turn the rendition cannot make leaves the page shown.
  const turnPage = useCallback(
    (direction: "prev" | "next") => step(direction).catch(() => {}),
    [step],
  );

  // Follows the place in one opening of the book, from before its first page is shown.
  const followPlace = useCallback(
    (opening: Opening) => {
      let placing = 0;
      let publishedHref = "";

      // A page shown by a turn or a new layout becomes the location. Pages passed while a
      // place is being shown are not: they would be saved as where the reader is.
      const publish = (rendition: Rendition, el: HTMLElement, loc: RelocatedLocation) => {
        const book = bookRef.current;
        if (!book) return;
        const cfi = pageStartCfi(rendition, el, loc);
        if (!relayouts.active() && cfi && !pageHolds(rendition, loc, anchor.current))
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
        const section = shownSection(rendition);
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
        for (let step = 0; step < LANDING_STEPS && !opening.isCancelled(); step++) {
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
        if (opening.isCancelled() || placing > 0 || !rendition || !el) return;
        const shown = shownSection(rendition);
        if (shown?.href && shown.href !== publishedHref) publishShown(rendition, el);
      };

      showPlaceOfOpening.current = async (cfi: string | undefined) => {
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
        if (!opening.isCancelled()) publishShown(rendition, el);
      };

      return {
        // The pages epub.js reports for the rendition.
        watch(rendition: Rendition, el: HTMLElement) {
          rendition.on("relocated", (loc: RelocatedLocation) => {
            if (opening.isCancelled()) return;
            // epub.js shows its own record of the page again after a new layout: it names the
            // page by the place on it, even while the page is not reported.
            const own = (rendition as unknown as { location?: RelocatedLocation }).location;
            if (own?.start && own === loc)
              own.start.cfi = pageStartCfi(rendition, el, loc) || undefined;
            // A new layout shows the place again when it is done; epub.js shows its last page
            // itself before that.
            if (placing > 0 || relayouts.active()) return;
            publish(rendition, el, loc);
          });
        },
        // Shows the place the book opens at (its start without one) and reports it.
        async openAt(rendition: Rendition, el: HTMLElement, start: string | undefined) {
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
          if (!opening.isCancelled()) publishShown(rendition, el);
        },
        // The book's locations are counted in the background; the percentage then follows them.
        countLocations(book: Book) {
          book.locations.generate(LOCATION_CHARS).then(
            () => {
              if (opening.isCancelled()) return;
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
        },
      };
    },
    [renditionRef, containerRef, bookRef, relayouts],
  );

  // The place ends with the opening.
  const forgetPlace = useCallback(() => {
    turnsUnderWay.current.clear();
    showPlaceOfOpening.current = async () => {};
    afterTurn.current = async () => {};
    anchor.current = undefined;
    setLocation(null);
  }, []);

  return {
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
  };
}
