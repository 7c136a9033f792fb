// A PDF book as a scrolling column of pages drawn by pdf.js, each with a text layer for
// selection. Only pages near the one being read are drawn; the others are bare boxes of
// their size, so a long document costs one element a page.
import {
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type Ref,
} from "react";
import { flushSync } from "react-dom";
import type { PDFDocumentLoadingTask, PDFDocumentProxy } from "pdfjs-dist/legacy/build/pdf.mjs";
import {
  drawPageOnCanvas,
  isTextFree,
  loadPdfJs,
  pageText,
  startPdfLoading,
  stopDrawingAtOnce,
} from "@/import/parsers/pdf-document";
import type { LibraryBook } from "@/library/types";
import { errorText } from "@/lib/error-text";
import { logFailure } from "@/lib/log-failure";
import { isDesktopApp } from "@/lib/shell";
import { DrawQueue, PICTURE, TEXT } from "./pdf-draw-queue";
import { formatPagePosition, parsePosition } from "./positions";
import { selectionInfoIn } from "./selection-rect";
import type { NonEpubReaderHandle, SelectionInfo } from "./types";
import "./pdf-text-layer.css";

const MAX_SCALE = 1.5;
const FALLBACK_WIDTH = 800;
const RESTORE_DELAY_MS = 100;
const INITIAL_PAGES = 3;
const VISIBLE_FRACTION = 0.3;
export const DESKTOP_ONLY = "PDF 只能在桌面应用中打开";

// The pages to draw once `page` is seen: 2 before to 3 after it join, and drawings farther
// than 5 pages away are dropped. An unchanged set comes back as it was, so that nothing
// renders again.
export function nextDrawingSet(set: ReadonlySet<number>, page: number, count: number) {
  const next = new Set<number>();
  for (const p of set) if (p >= page - 5 && p <= page + 5) next.add(p);
  for (let p = Math.max(1, page - 2); p <= Math.min(count, page + 3); p++) next.add(p);
  return next.size === set.size && [...next].every((p) => set.has(p)) ? set : next;
}

// Whether sets `a` and `b` agree on every page from `first` to `last`.
export function drawsSameIn(
  a: ReadonlySet<number>,
  b: ReadonlySet<number>,
  first: number,
  last: number,
): boolean {
  if (a === b) return true;
  const agrees = (x: ReadonlySet<number>, y: ReadonlySet<number>) =>
    [...x].every((p) => p < first || p > last || y.has(p));
  return agrees(a, b) && agrees(b, a);
}

const pageElementId = (page: number) => `pdf-page-${page}`;
const PAGE_CLASS = "relative mx-auto my-2 bg-white shadow";

// The page under the scroll area's top edge (pages are its children, in order), found by
// halving so long documents cost no more than a few reads per scroll.
function pageAtTop(area: HTMLElement): { page: number; fraction: number } | null {
  const pages = area.children;
  const top = area.scrollTop;
  let lo = 0;
  let hi = pages.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if ((pages[mid] as HTMLElement).offsetTop <= top) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  if (found < 0) return null;
  const el = pages[found] as HTMLElement;
  const page = Number(el.id.slice("pdf-page-".length));
  if (!Number.isFinite(page) || el.offsetHeight <= 0) return null;
  return { page, fraction: Math.min((top - el.offsetTop) / el.offsetHeight, 1) };
}

interface PageSize {
  width: number;
  height: number;
}

interface Opened extends PageSize {
  doc: PDFDocumentProxy;
  count: number;
  // Page 1's size at scale 1 is Opened's own: its width sets the scale, and a page not yet
  // drawn is assumed to be of its size.
}

const NO_SIZES: ReadonlyMap<number, PageSize> = new Map();

// The column is rendered in runs of this many pages, a run again only when one of its
// pages starts or stops being drawn: turning a page costs a few dozen elements, not one
// for every page of the book.
const RUN_LENGTH = 32;

export interface PdfReaderProps {
  book: LibraryBook;
  onProgress(position: string, percent: number): void;
  onSelect(selection: SelectionInfo): void;
  ref?: Ref<NonEpubReaderHandle>;
}

function useOpenedPdf(filePath: string, bookId: string) {
  const [state, setState] = useState<{
    key: string;
    opened: Opened | null;
    error: string | null;
  } | null>(null);
  const key = `${bookId}\n${filePath}`;
  useEffect(() => {
    let current = true;
    let task: PDFDocumentLoadingTask | null = null;
    let doc: PDFDocumentProxy | null = null;
    const fail = (e: unknown) => current && setState({ key, opened: null, error: errorText(e) });
    (async () => {
      if (!isDesktopApp()) throw new Error(DESKTOP_ONLY);
      const { readFile } = await import("@/lib/shell/fs");
      // pdf.js loads while the file is read.
      const [bytes] = await Promise.all([readFile(filePath), loadPdfJs()]);
      if (!current) return;
      task = await startPdfLoading(bytes);
      if (!current) {
        void task.destroy().catch(() => {});
        return;
      }
      doc = await task.promise;
      if (!current) return;
      const first = await doc.getPage(1);
      const { width, height } = first.getViewport({ scale: 1 });
      if (!current) return;
      setState({
        key,
        opened: { doc, count: doc.numPages, width, height },
        error: null,
      });
    })().catch(fail);
    return () => {
      current = false;
      // Destroying the task also destroys its document.
      if (task) void task.destroy().catch(() => {});
    };
  }, [key, filePath]);
  return state?.key === key ? state : null;
}

export function PdfReader({ book, onProgress, onSelect, ref }: PdfReaderProps) {
  const loaded = useOpenedPdf(book.filePath, book.id);
  const opened = loaded?.opened ?? null;
  const outerRef = useRef<HTMLDivElement | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const [scale, setScale] = useState(1);
  const [current, setCurrent] = useState(1);
  const [drawing, setDrawing] = useState<ReadonlySet<number>>(() => new Set([1, 2, 3]));
  const count = opened?.count ?? 0;
  const queue = useMemo(() => (opened ? new DrawQueue() : null), [opened]);
  const state = useRef({ current: 1, count: 0 });
  useLayoutEffect(() => {
    state.current = { current, count };
  });

  // The scale fits page 1 into the scroll area's width, never above 1.5.
  const pageWidth = opened?.width ?? 0;
  useLayoutEffect(() => {
    const area = scrollRef.current;
    if (!area || pageWidth <= 0) return;
    const fit = (w: number) => setScale(Math.min(w / pageWidth, MAX_SCALE));
    fit(area.clientWidth > 0 ? area.clientWidth : FALLBACK_WIDTH);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => {
      const w = entry?.contentRect.width ?? 0;
      if (w > 0) fit(w);
    });
    observer.observe(area);
    return () => observer.disconnect();
  }, [pageWidth]);

  // The page at the top of the view and how far into it the view starts, so that a new
  // scale (the window resized) keeps the reader on the same spot. Its drawing starts within
  // the scroll: after a jump the page observers answer only a frame later, and a page left
  // behind gives way to it.
  const anchor = useRef<{ page: number; fraction: number } | null>(null);
  const onScroll = useCallback(() => {
    const area = scrollRef.current;
    if (!area) return;
    const found = pageAtTop(area);
    if (!found) return;
    anchor.current = found;
    queue?.setFocus(found.page);
    flushSync(() => setDrawing((set) => nextDrawingSet(set, found.page, count)));
  }, [queue, count]);
  useLayoutEffect(() => {
    const area = scrollRef.current;
    const at = anchor.current;
    const el = at && area?.querySelector<HTMLElement>(`#${pageElementId(at.page)}`);
    if (!area || !at || !el) return;
    area.scrollTop = el.offsetTop + at.fraction * el.offsetHeight;
  }, [scale]);

  const onProgressRef = useRef(onProgress);
  useLayoutEffect(() => {
    onProgressRef.current = onProgress;
  });
  useEffect(() => {
    if (count > 0)
      onProgressRef.current(formatPagePosition(current), Math.round((current / count) * 100));
  }, [current, count]);

  // Whether page 1 carries no text, found once the pages in view are drawn.
  const [scanned, setScanned] = useState<{ doc: PDFDocumentProxy; scanned: boolean } | null>(null);
  useEffect(() => {
    if (!opened || !queue) return;
    let live = true;
    const drop = queue.add(1, TEXT, async () => {
      try {
        const pieces = await pageText(opened.doc, 1);
        if (live) setScanned({ doc: opened.doc, scanned: isTextFree(pieces) });
      } catch (e) {
        if (live) logFailure("[pdf]", "reading page 1's text")(e);
      }
    });
    return () => {
      live = false;
      drop();
    };
  }, [opened, queue]);

  const seen = useCallback(
    (page: number) => {
      queue?.setFocus(page);
      setCurrent(page);
      setDrawing((set) => nextDrawingSet(set, page, count));
    },
    [count, queue],
  );

  const scrollToPage = useCallback((page: number, behavior: ScrollBehavior) => {
    const area = scrollRef.current;
    const el = area?.querySelector<HTMLElement>(`#${pageElementId(page)}`);
    if (!area || !el) return false;
    anchor.current = { page, fraction: 0 };
    area.scrollTo({ top: el.offsetTop, behavior });
    return true;
  }, []);

  // Once per book: back to the saved page.
  const restoredFor = useRef<string | null>(null);
  const savedPosition = book.progress?.cfiPosition;
  useEffect(() => {
    if (!opened || restoredFor.current === book.id) return;
    const saved = parsePosition(savedPosition);
    if (saved.type !== "page") {
      restoredFor.current = book.id;
      return;
    }
    const page = Math.min(Math.max(saved.page, 1), opened.count);
    const timer = setTimeout(() => {
      restoredFor.current = book.id;
      queue?.setFocus(page);
      setDrawing((set) => nextDrawingSet(set, page, opened.count));
      scrollToPage(page, "auto");
    }, RESTORE_DELAY_MS);
    return () => clearTimeout(timer);
    // The saved position is read once per book; later saves must not move the view.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opened, queue, book.id, scrollToPage]);

  useImperativeHandle(
    ref,
    () => ({
      jumpTo(position) {
        const parsed = parsePosition(position);
        if (parsed.type !== "page" || parsed.page < 1 || parsed.page > state.current.count) return;
        if (scrollToPage(parsed.page, "smooth")) seen(parsed.page);
      },
      removeHighlight() {},
      getProgress: () =>
        state.current.count > 0
          ? Math.round((state.current.current / state.current.count) * 100)
          : 0,
      getCurrentPosition: () => formatPagePosition(state.current.current),
    }),
    [scrollToPage, seen],
  );

  const onPageSelect = useCallback(
    (page: number) => {
      const outer = outerRef.current;
      const info = outer && selectionInfoIn(outer, formatPagePosition(page));
      if (info) onSelect(info);
    },
    [onSelect],
  );

  // The pages drawn at a size other than page 1's, at scale 1, so that they keep it once
  // their drawing is dropped.
  const [ownSizes, setOwnSizes] = useState<{
    doc: PDFDocumentProxy;
    sizes: ReadonlyMap<number, PageSize>;
  } | null>(null);
  const onDrawnSize = useCallback(
    (page: number, size: PageSize) => {
      if (!opened) return;
      setOwnSizes((own) => {
        const sizes = own?.doc === opened.doc ? own.sizes : NO_SIZES;
        const known = sizes.get(page) ?? opened;
        if (known.width === size.width && known.height === size.height) return own;
        return { doc: opened.doc, sizes: new Map(sizes).set(page, size) };
      });
    },
    [opened],
  );

  // Made again only when a page's drawing or size changes, not on every render of the reader.
  const pages = useMemo(() => {
    if (!opened || !queue) return null;
    const sizes = ownSizes?.doc === opened.doc ? ownSizes.sizes : NO_SIZES;
    return Array.from({ length: Math.ceil(opened.count / RUN_LENGTH) }, (_, i) => (
      <PageRun
        key={i}
        first={i * RUN_LENGTH + 1}
        last={Math.min((i + 1) * RUN_LENGTH, opened.count)}
        opened={opened}
        queue={queue}
        sizes={sizes}
        scale={scale}
        drawing={drawing}
        onVisible={seen}
        onSelect={onPageSelect}
        onDrawnSize={onDrawnSize}
      />
    ));
  }, [opened, queue, ownSizes, scale, drawing, seen, onPageSelect, onDrawnSize]);
  return (
    <div ref={outerRef} className="relative flex h-full flex-col">
      {loaded === null ? (
        <p className="m-auto text-sm text-muted-foreground">正在加载 PDF…</p>
      ) : loaded.error !== null ? (
        <p className="m-auto px-6 text-center text-sm text-destructive">加载失败：{loaded.error}</p>
      ) : (
        opened &&
        pages && (
          <>
            {scanned?.doc === opened.doc && scanned.scanned && (
              <p className="shrink-0 bg-amber-100 px-4 py-2 text-center text-sm text-amber-900">
                此 PDF 为扫描版，暂不支持划词翻译
              </p>
            )}
            <div
              ref={scrollRef}
              className="relative min-h-0 flex-1 overflow-y-auto bg-muted"
              onScroll={onScroll}
            >
              {pages}
            </div>
          </>
        )
      )}
    </div>
  );
}

interface PageRunProps {
  first: number;
  last: number;
  opened: Opened;
  queue: DrawQueue;
  // The pages of a size other than page 1's, at scale 1.
  sizes: ReadonlyMap<number, PageSize>;
  scale: number;
  drawing: ReadonlySet<number>;
  onVisible(page: number): void;
  onSelect(page: number): void;
  onDrawnSize(page: number, size: PageSize): void;
}

// Pages `first` to `last` as children of the column itself (the scroll area finds its
// pages among its children).
const PageRun = memo(
  function PageRun({ first, last, opened, queue, sizes, scale, drawing, ...on }: PageRunProps) {
    return Array.from({ length: last - first + 1 }, (_, i) => {
      const page = first + i;
      const size = sizes.get(page) ?? opened;
      const width = size.width * scale;
      const height = size.height * scale;
      return page <= INITIAL_PAGES || drawing.has(page) ? (
        <PdfPageView
          key={page}
          pageNum={page}
          pdfDoc={opened.doc}
          queue={queue}
          scale={scale}
          width={width}
          height={height}
          {...on}
        />
      ) : (
        <PagePlaceholder key={page} pageNum={page} width={width} height={height} />
      );
    });
  },
  (before, after) =>
    (Object.keys(after) as (keyof PageRunProps)[]).every((k) =>
      k === "drawing"
        ? drawsSameIn(before.drawing, after.drawing, after.first, after.last)
        : Object.is(before[k], after[k]),
    ),
);

const PagePlaceholder = memo(function PagePlaceholder({
  pageNum,
  width,
  height,
}: {
  pageNum: number;
  width: number;
  height: number;
}) {
  return <div id={pageElementId(pageNum)} className={PAGE_CLASS} style={{ width, height }} />;
});

export interface PdfPageViewProps {
  pageNum: number;
  pdfDoc: PDFDocumentProxy;
  queue: DrawQueue;
  scale: number;
  // The page's box in CSS pixels: its drawn size, or page 1's until it is drawn.
  width: number;
  height: number;
  onVisible(page: number): void;
  onSelect(page: number): void;
  // The page's size at scale 1, once drawn.
  onDrawnSize(page: number, size: PageSize): void;
}

// A page being drawn: its picture, then its text layer. Leaving the pages near the reader
// unmounts it.
export const PdfPageView = memo(function PdfPageView({
  pageNum,
  pdfDoc,
  queue,
  scale,
  width,
  height,
  onVisible,
  onSelect,
  onDrawnSize,
}: PdfPageViewProps) {
  const rootRef = useRef<HTMLDivElement | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const textRef = useRef<HTMLDivElement | null>(null);
  // Whether the canvas holds this page's drawing at the current scale.
  const [painted, setPainted] = useState(false);

  useEffect(() => {
    const el = rootRef.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          if (!e.isIntersecting) continue;
          const viewHeight = e.rootBounds?.height ?? 0;
          // A page taller than the view counts once it covers half of it.
          if (
            e.intersectionRatio >= VISIBLE_FRACTION ||
            (viewHeight > 0 && e.intersectionRect.height >= viewHeight / 2)
          )
            onVisible(pageNum);
        }
      },
      { threshold: [0, 0.1, 0.2, VISIBLE_FRACTION, 0.5, 0.75, 1] },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [pageNum, onVisible]);

  // A drawn page's pixels and text spans are most of what the reader holds: they go with the
  // page, whatever may still hold its element.
  useEffect(() => {
    const canvas = canvasRef.current;
    const textLayer = textRef.current;
    return () => {
      if (canvas) {
        canvas.width = 0;
        canvas.height = 0;
      }
      textLayer?.replaceChildren();
    };
  }, []);

  useEffect(() => {
    const canvas = canvasRef.current;
    const textLayer = textRef.current;
    if (!canvas || !textLayer) return;
    setPainted(false);
    let current = true;
    let cancel: (() => void) | null = null;
    let dropText: (() => void) | null = null;
    // A drawing cancelled by leaving the page, or giving way to a nearer page, is no failure.
    const failed = (signal: AbortSignal) => (e: unknown) => {
      if (current && !signal.aborted) logFailure("[pdf]", `drawing page ${pageNum}`)(e);
    };
    // A picture that gives way to a page far from it also stops the worker's work on it.
    let giveWay: (() => void) | null = null;
    // Runs `task` unless the page left or the job gave way; either cancels what it started.
    const until = async (signal: AbortSignal, task: (stop: () => boolean) => Promise<void>) => {
      const stop = () => !current || signal.aborted;
      const abort = () => (giveWay ?? cancel)?.();
      signal.addEventListener("abort", abort);
      try {
        if (!stop()) await task(stop);
      } catch (e) {
        failed(signal)(e);
      } finally {
        signal.removeEventListener("abort", abort);
      }
    };
    const dropPicture = queue.add(pageNum, PICTURE, (signal) =>
      until(signal, async (stop) => {
        const page = await pdfDoc.getPage(pageNum);
        if (stop()) return;
        const viewport = page.getViewport({ scale });
        const render = drawPageOnCanvas(page, canvas, viewport);
        if (!render) return;
        cancel = () => render.cancel();
        giveWay = () => stopDrawingAtOnce(render);
        try {
          await render.promise;
        } finally {
          giveWay = null;
        }
        if (stop()) return;
        // Marked drawn at once, not a task later behind the next page's start.
        flushSync(() => setPainted(true));
        // Measured as page 1 was, so that a page of its size is not taken for one of its own.
        const { width, height } = page.getViewport({ scale: 1 });
        onDrawnSize(pageNum, { width, height });
        // The text for selection follows once no page waits for its picture.
        dropText = queue.add(pageNum, TEXT, (signal) =>
          until(signal, async (stop) => {
            const lib = await loadPdfJs();
            if (stop()) return;
            textLayer.replaceChildren();
            textLayer.style.setProperty("--total-scale-factor", String(scale));
            try {
              // The layer reads the page's text as it streams in. Given the text whole, it
              // would wrap it in a stream of its own whose source refers back to the layer,
              // and this engine never collects that loop: the layer, its container and with
              // it the whole closed reader would stay.
              const layer = new lib.TextLayer({
                textContentSource: page.streamTextContent(),
                container: textLayer,
                viewport,
              });
              cancel = () => layer.cancel();
              await layer.render();
            } catch {
              // The page stays without selectable text.
            }
            if (!stop()) page.cleanup();
          }),
        );
      }),
    );
    return () => {
      current = false;
      dropPicture();
      dropText?.();
      cancel?.();
    };
  }, [pdfDoc, queue, pageNum, scale, onDrawnSize]);

  return (
    <div
      ref={rootRef}
      id={pageElementId(pageNum)}
      data-drawn={painted || undefined}
      className={PAGE_CLASS}
      style={{ width, height }}
    >
      <canvas ref={canvasRef} className="block" />
      <div
        ref={textRef}
        className="textLayer"
        onMouseUp={() => onSelect(pageNum)}
        data-testid="pdf-text-layer"
      />
    </div>
  );
});
