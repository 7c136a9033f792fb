// Where a place of the book lies against the page shown, whichever way the book's pages run:
// left to right, right to left, or (vertical writing) top to bottom. epub.js names the start
// of a page by the first text node it sees there, which for vertical and some horizontal
// text begins on the page before; shown again, that place opens the page before. The start
// is made the first character that is on the page itself.
import type { Rendition } from "epubjs";
import { frameIn, managerOf, shownContents, type RelocatedLocation } from "./epub-internals";

// How the pages follow each other on the screen.
export type PageRun = "ltr" | "rtl" | "vertical";

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// -1: on a page before the one shown; 0: on it; 1: on a page after it. A rectangle is placed
// by its centre, so a character cut by the page's edge counts where most of it is.
export function sideOfPage(rect: Box, page: Box, run: PageRun): -1 | 0 | 1 {
  const x = (rect.left + rect.right) / 2;
  const y = (rect.top + rect.bottom) / 2;
  if (run === "vertical") return y < page.top ? -1 : y >= page.bottom ? 1 : 0;
  if (run === "rtl") return x >= page.right ? -1 : x < page.left ? 1 : 0;
  return x < page.left ? -1 : x >= page.right ? 1 : 0;
}

// The window rectangle of a range of a frame's document; null when it has no size.
function windowRect(range: Range, frame: Element): Box | null {
  const r = range.getBoundingClientRect();
  if (!r.width && !r.height) return null;
  const f = frame.getBoundingClientRect();
  return {
    left: f.left + r.left,
    top: f.top + r.top,
    right: f.left + r.right,
    bottom: f.top + r.bottom,
  };
}

// Where a range lies against the page; null when it cannot be measured.
export function rangeSide(
  range: Range,
  frame: Element,
  page: Box,
  run: PageRun,
): -1 | 0 | 1 | null {
  const rect = windowRect(range, frame);
  return rect ? sideOfPage(rect, page, run) : null;
}

// The first character from a collapsed text position on that is on the page shown, as a
// collapsed range; null when the position is not in text, or its text never reaches the page.
export function firstCharacterOnPage(
  start: Range,
  frame: Element,
  page: Box,
  run: PageRun,
): Range | null {
  const node = start.startContainer;
  if (node.nodeType !== Node.TEXT_NODE) return null;
  const text = node as Text;
  const doc = text.ownerDocument;
  const side = (offset: number) => {
    const range = doc.createRange();
    range.setStart(text, offset);
    range.setEnd(text, offset + 1);
    return rangeSide(range, frame, page, run);
  };
  // Characters run from pages before through the page to pages after; white space that has
  // no box of its own counts as before, so the search lands on the first drawn character.
  let lo = start.startOffset;
  let hi = text.length;
  if (lo >= hi) return null;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const s = side(mid);
    if (s === null || s < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= text.length || side(lo) !== 0) return null;
  const range = doc.createRange();
  range.setStart(text, lo);
  range.collapse(true);
  return range;
}

// How the pages of the book follow each other on the screen.
function pageRun(rendition: Rendition): PageRun {
  const settings = managerOf(rendition)?.settings;
  if (settings?.axis === "vertical") return "vertical";
  return settings?.direction === "rtl" ? "rtl" : "ltr";
}

// Whether a place lies on the page of a location (from its start to its end).
export function pageHolds(
  rendition: Rendition,
  loc: RelocatedLocation,
  cfi: string | undefined,
): boolean {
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

// The start of the page a location names: the first character on the page itself of the
// text epub.js starts it with; for a page without text (a picture or a sound alone), the
// section's body, which epub.js names no place in.
export function pageStartCfi(
  rendition: Rendition,
  el: HTMLElement,
  loc: RelocatedLocation,
): string {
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
export function placeSide(rendition: Rendition, el: HTMLElement, cfi: string): -1 | 0 | 1 | null {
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
