// Text selections in the book's frames: what a selection is, when it counts as made (three
// signals merged into one report), and where it stands in the host area.
import type { Rendition } from "epubjs";
import type { SelectionInfo } from "./types";

export interface EpubSelection {
  selectedText: string;
  contextSentence: string;
  cfiRange: string;
  rect: { left: number; top: number; bottom: number; width: number };
  doc: Document;
}

// The view of the rendition that shows a document offers the CFI of a range in it.
interface ViewContents {
  document?: Document;
  cfiFromRange?(range: Range): string;
}

export function readEpubSelection(
  doc: Document,
  rendition: Rendition | null,
): EpubSelection | null {
  const selection = doc.getSelection();
  const selectedText = selection?.toString().trim() ?? "";
  if (!selection || !selectedText || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  const box = range.getBoundingClientRect();
  if (!box.width) return null;
  const ancestor = range.commonAncestorContainer;
  const element = ancestor.nodeType === Node.TEXT_NODE ? ancestor.parentElement : ancestor;
  const contextSentence = (element?.textContent ?? "").trim();
  let cfiRange = "";
  try {
    cfiRange = (rendition?.location?.start?.cfi as string | undefined) ?? "";
    const contents = (rendition?.getContents() as unknown as ViewContents[] | undefined)?.find(
      (c) => c.document === doc,
    );
    const cfi = contents?.cfiFromRange?.(range);
    if (cfi) cfiRange = cfi;
  } catch {
    // keeps what was found
  }
  return {
    selectedText,
    contextSentence,
    cfiRange,
    rect: { left: box.left, top: box.top, bottom: box.bottom, width: box.width },
    doc,
  };
}

export const FIRE_DELAY_MS = 150;
export const SELECTION_CHANGE_DELAY_MS = 200;
export const POLL_INTERVAL_MS = 250;

export type SelectionSignalKind = "mouseup" | "selectionchange" | "poll";

export interface SelectionArbiter {
  // "mouseup" and "poll" bring the selection; "selectionchange" a function that reads it.
  onSignal(kind: "mouseup" | "poll", selection: EpubSelection): void;
  onSignal(kind: "selectionchange", read: () => EpubSelection | null): void;
  onCleared(kind: SelectionSignalKind): void;
  // A report is about to be made.
  isPending(): boolean;
  dispose(): void;
}

// A mouse release reports its selection 150 ms later (a further release restarts the wait);
// a selection made otherwise (keys, a long press) is found by selectionchange after 200 ms
// of quiet or by the poll, unless a release is already about to report.
export function createSelectionArbiter({
  fire,
  onCleared,
}: {
  fire(selection: EpubSelection): void;
  onCleared(): void;
}): SelectionArbiter {
  let fireTimer: ReturnType<typeof setTimeout> | null = null;
  let changeTimer: ReturnType<typeof setTimeout> | null = null;
  const startFire = (selection: EpubSelection) => {
    if (fireTimer !== null) clearTimeout(fireTimer);
    fireTimer = setTimeout(() => {
      fireTimer = null;
      fire(selection);
    }, FIRE_DELAY_MS);
  };
  const cancelChange = () => {
    if (changeTimer !== null) clearTimeout(changeTimer);
    changeTimer = null;
  };
  return {
    onSignal(kind: SelectionSignalKind, value: EpubSelection | (() => EpubSelection | null)) {
      if (kind === "mouseup") {
        startFire(value as EpubSelection);
        return;
      }
      if (fireTimer !== null) return;
      if (typeof value !== "function") {
        startFire(value);
        return;
      }
      cancelChange();
      changeTimer = setTimeout(() => {
        changeTimer = null;
        if (fireTimer !== null) return;
        const selection = value();
        if (selection) startFire(selection);
      }, SELECTION_CHANGE_DELAY_MS);
    },
    onCleared() {
      cancelChange();
      onCleared();
    },
    isPending: () => fireTimer !== null,
    dispose() {
      cancelChange();
      if (fireTimer !== null) clearTimeout(fireTimer);
      fireTimer = null;
    },
  };
}

// The selection's centre, top and bottom relative to the element that holds the book's
// frames; null when no frame there shows the selection's document.
export function selectionAnchorInContainer(
  selection: EpubSelection,
  container: Element,
): { x: number; y: number; yBottom: number } | null {
  const frame = [...container.querySelectorAll("iframe")].find((f) => {
    try {
      return f.contentDocument === selection.doc;
    } catch {
      return false;
    }
  });
  if (!frame) return null;
  const f = frame.getBoundingClientRect();
  const c = container.getBoundingClientRect();
  const { rect } = selection;
  return {
    x: f.left - c.left + rect.left + rect.width / 2,
    y: f.top - c.top + rect.top,
    yBottom: f.top - c.top + rect.bottom,
  };
}

const selectedTextOf = (doc: Document) => doc.getSelection()?.toString().trim() ?? "";

// Wires the selection handling of one section document; cleanup ends it. The section's frame
// runs no script, so its own events never reach the page: the page's input pane over the book
// says when a mouse button was released on it and when it changed the selection, and a poll
// finds selections made otherwise. While a press of the pane is held the poll waits: the
// selection a drag is making is reported at its release, not half made.
export function attachEpubSelection({
  doc,
  el,
  renditionRef,
  onSelectedRef,
  onSelectionClearedRef,
  isCancelled,
  isPressed,
}: {
  doc: Document;
  el: Element;
  renditionRef: { current: Rendition | null };
  onSelectedRef: { current: (selection: SelectionInfo) => void };
  onSelectionClearedRef: { current: () => void };
  isCancelled(): boolean;
  isPressed(): boolean;
}): { arbiter: SelectionArbiter; released(): void; changed(): void; cleanup(): void } {
  const read = () => readEpubSelection(doc, renditionRef.current);
  const arbiter = createSelectionArbiter({
    fire(selection) {
      if (isCancelled()) return;
      const anchor = selectionAnchorInContainer(selection, el);
      if (!anchor) return;
      onSelectedRef.current({
        cfiRange: selection.cfiRange,
        selectedText: selection.selectedText,
        contextSentence: selection.contextSentence,
        ...anchor,
      });
    },
    onCleared() {
      if (!isCancelled()) onSelectionClearedRef.current();
    },
  });

  // What the poll has seen, or the pane said: a selection is reported once.
  let lastSeen = "";
  let frame = 0;
  const released = () => {
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => {
      if (isCancelled()) return;
      lastSeen = selectedTextOf(doc);
      const selection = safely(read);
      if (selection) arbiter.onSignal("mouseup", selection);
    });
  };
  const changed = () => {
    lastSeen = selectedTextOf(doc);
    if (arbiter.isPending()) return;
    if (!lastSeen) arbiter.onCleared("selectionchange");
    else arbiter.onSignal("selectionchange", () => safely(read));
  };
  const poll = setInterval(() => {
    if (isCancelled() || isPressed()) return;
    try {
      const text = selectedTextOf(doc);
      if (text && text !== lastSeen) {
        lastSeen = text;
        const selection = read();
        if (selection) arbiter.onSignal("poll", selection);
      } else if (!text && lastSeen) {
        lastSeen = "";
        arbiter.onCleared("poll");
      }
    } catch {
      // the document may be going away
    }
  }, POLL_INTERVAL_MS);

  return {
    arbiter,
    released,
    changed,
    cleanup() {
      clearInterval(poll);
      cancelAnimationFrame(frame);
      arbiter.dispose();
    },
  };
}

// A selection across an image or a section's edge may have no rectangle or throw: no report.
function safely(read: () => EpubSelection | null): EpubSelection | null {
  try {
    return read();
  } catch {
    return null;
  }
}
