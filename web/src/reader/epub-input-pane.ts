// The book's frames run no script, and WebKit then runs not even the page's own listeners in
// them. So a transparent pane of the page lies over the book and takes every press, move and
// release there: it makes text selections in the frame under it (a drag, a double press for
// a word, a triple press for a block), tells a plain press apart for the page zones and the
// book's links, reports moves for the reader's chrome and keeps the keyboard with the page.
// The frames themselves never get a pointer event, so nothing in a book can be clicked.

// Links whose content is a block (or nothing visible) are page areas, not links to follow.
const BLOCK_IN_LINK =
  "p, h1, h2, h3, h4, h5, h6, div, section, article, blockquote, figure, ul, ol";
const BLOCK = "p, li, h1, h2, h3, h4, h5, h6, blockquote, pre, td, th, dt, dd, figcaption, div";
// How far a press may move before it is a drag, in pixels.
const DRAG_SLOP_PX = 4;

export interface PointInBook {
  doc: Document;
  frame: HTMLIFrameElement;
  // The point in the frame's own coordinates.
  x: number;
  y: number;
}

export interface InputPaneHandlers {
  // A plain press and release with no text selected; link is the book's own link under it.
  onClick(clientX: number, link: HTMLAnchorElement | null, point: PointInBook | null): void;
  onMove(yFraction: number, xFraction: number): void;
  // A press ended the selection of a section document; a press that selected text in one
  // was released (a selection made by a press is reported at its release only).
  onSelectionChanged(doc: Document): void;
  onReleased(doc: Document): void;
  // A report of the selection is about to be made: a press then changes nothing.
  isSelectionPending(): boolean;
}

// The frame of the container that lies under a point of the window, and the point in it.
export function pointInBook(container: Element, clientX: number, clientY: number) {
  for (const frame of container.querySelectorAll("iframe")) {
    const r = frame.getBoundingClientRect();
    if (clientX < r.left || clientX >= r.right || clientY < r.top || clientY >= r.bottom) continue;
    const doc = frame.contentDocument;
    if (doc) return { doc, frame, x: clientX - r.left, y: clientY - r.top };
  }
  return null;
}

// A link the book follows itself: inline text pointing inside the book.
export function followableLink(target: Element | null): HTMLAnchorElement | null {
  const link = target?.closest("a[href]") as HTMLAnchorElement | null | undefined;
  if (!link) return null;
  const href = link.getAttribute("href") ?? "";
  if (href.includes("://") || /^mailto:/i.test(href)) return null;
  if (link.querySelector(BLOCK_IN_LINK) || !(link.textContent ?? "").trim()) return null;
  return link;
}

const selectedText = (doc: Document) => doc.getSelection()?.toString().trim() ?? "";

function caretAt(point: PointInBook): Range | null {
  try {
    return point.doc.caretRangeFromPoint(point.x, point.y);
  } catch {
    return null;
  }
}

function selectionHolds(point: PointInBook): boolean {
  const selection = point.doc.getSelection();
  if (!selection || selection.rangeCount === 0) return false;
  for (const r of selection.getRangeAt(0).getClientRects())
    if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom)
      return true;
  return false;
}

// The word under a caret, as the text's own language cuts it (CJK words included).
function selectWord(doc: Document, caret: Range): boolean {
  const node = caret.startContainer;
  if (node.nodeType !== Node.TEXT_NODE) return false;
  const text = (node as Text).data;
  if (!text) return false;
  const segmenter = new Intl.Segmenter(doc.documentElement.lang || undefined, {
    granularity: "word",
  });
  const offset = Math.min(caret.startOffset, text.length - 1);
  const segment = segmenter.segment(text).containing(offset);
  if (!segment || !segment.segment.trim()) return false;
  doc
    .getSelection()
    ?.setBaseAndExtent(node, segment.index, node, segment.index + segment.segment.length);
  return true;
}

function selectBlock(doc: Document, caret: Range): boolean {
  const node = caret.startContainer;
  const element = node.nodeType === Node.ELEMENT_NODE ? (node as Element) : node.parentElement;
  const block = element?.closest(BLOCK) ?? element;
  if (!block || !(block.textContent ?? "").trim()) return false;
  const range = doc.createRange();
  range.selectNodeContents(block);
  const selection = doc.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
  return true;
}

interface Press {
  x: number;
  y: number;
  point: PointInBook | null;
  anchor: Range | null;
  dragging: boolean;
  // Text was selected by the press itself (a double or triple press).
  selected: boolean;
  onSelection: boolean;
  hadSelection: boolean;
}

// Lays the pane over the container's frames; the function returned removes it.
export function attachInputPane(
  container: HTMLElement,
  handlers: InputPaneHandlers,
): { pane: HTMLElement; isPressed(): boolean; detach(): void } {
  const pane = document.createElement("div");
  pane.dataset.testid = "epub-input-pane";
  pane.tabIndex = -1;
  // Above the book's own stage, which epub.js puts into the container after it.
  pane.style.cssText = "position:absolute;inset:0;z-index:1;outline:none;background:transparent";
  container.append(pane);
  let press: Press | null = null;

  const fractions = (event: MouseEvent) => {
    const r = container.getBoundingClientRect();
    return {
      y: r.height ? (event.clientY - r.top) / r.height : 0,
      x: container.clientWidth ? (event.clientX - r.left) / container.clientWidth : 0.5,
    };
  };

  // The point of a drag, kept inside the page shown and the frame under the press.
  const dragPoint = (start: PointInBook, event: MouseEvent): PointInBook => {
    const c = container.getBoundingClientRect();
    const f = start.frame.getBoundingClientRect();
    const x = Math.min(Math.max(event.clientX, c.left), c.right - 1);
    const y = Math.min(
      Math.max(event.clientY, Math.max(c.top, f.top)),
      Math.min(c.bottom, f.bottom) - 1,
    );
    return { ...start, x: x - f.left, y: y - f.top };
  };

  const onMove = (event: MouseEvent) => {
    const current = press;
    if (!current) return;
    if (!current.dragging) {
      if (Math.hypot(event.clientX - current.x, event.clientY - current.y) < DRAG_SLOP_PX) return;
      if (!current.point || !current.anchor || current.selected) return;
      current.dragging = true;
    }
    const point = current.point;
    const anchor = current.anchor;
    if (!point || !anchor) return;
    const caret = caretAt(dragPoint(point, event));
    if (!caret) return;
    point.doc
      .getSelection()
      ?.setBaseAndExtent(
        anchor.startContainer,
        anchor.startOffset,
        caret.startContainer,
        caret.startOffset,
      );
  };

  const onUp = (event: MouseEvent) => {
    window.removeEventListener("mousemove", onMove, true);
    window.removeEventListener("mouseup", onUp, true);
    const current = press;
    press = null;
    if (!current || event.button !== 0) return;
    const doc = current.point?.doc;
    if (doc && (current.dragging || current.selected)) {
      handlers.onReleased(doc);
      return;
    }
    if (doc && current.hadSelection) {
      // A press on the selected text brings its actions back; one beside it ends the selection.
      if (current.onSelection) handlers.onReleased(doc);
      else {
        doc.getSelection()?.removeAllRanges();
        handlers.onSelectionChanged(doc);
      }
      return;
    }
    if (handlers.isSelectionPending()) return;
    const point = current.point;
    const target = point ? point.doc.elementFromPoint(point.x, point.y) : null;
    handlers.onClick(event.clientX, followableLink(target), point);
  };

  const onDown = (event: MouseEvent) => {
    if (event.button !== 0) return;
    // No selection of the page's own and no focus left in a field: the keys turn pages.
    event.preventDefault();
    pane.focus({ preventScroll: true });
    const point = pointInBook(container, event.clientX, event.clientY);
    const anchor = point ? caretAt(point) : null;
    const hadSelection = !!point && selectedText(point.doc) !== "";
    let selected = false;
    if (point && anchor && event.detail >= 2) {
      selected =
        event.detail === 2 ? selectWord(point.doc, anchor) : selectBlock(point.doc, anchor);
    }
    press = {
      x: event.clientX,
      y: event.clientY,
      point,
      anchor,
      dragging: false,
      selected,
      onSelection: !!point && hadSelection && selectionHolds(point),
      hadSelection: hadSelection && !selected,
    };
    window.addEventListener("mousemove", onMove, true);
    window.addEventListener("mouseup", onUp, true);
  };

  const onHover = (event: MouseEvent) => {
    // The book's frames used to take these moves; the stage's own handler never saw them.
    event.stopPropagation();
    const { x, y } = fractions(event);
    handlers.onMove(y, x);
    if (press) return;
    const point = pointInBook(container, event.clientX, event.clientY);
    const target = point ? point.doc.elementFromPoint(point.x, point.y) : null;
    pane.style.cursor = followableLink(target) ? "pointer" : "";
  };

  pane.addEventListener("mousedown", onDown);
  pane.addEventListener("mousemove", onHover);
  return {
    pane,
    // Whether a press of the pane is held: a selection it makes is reported at its release.
    isPressed: () => press !== null,
    detach() {
      pane.removeEventListener("mousedown", onDown);
      pane.removeEventListener("mousemove", onHover);
      window.removeEventListener("mousemove", onMove, true);
      window.removeEventListener("mouseup", onUp, true);
      pane.remove();
    },
  };
}
