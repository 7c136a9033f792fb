// pdf.js with its worker, loaded on first use. Parsing runs in the worker, so a long PDF
// never blocks the window.
import type {
  PDFDocumentLoadingTask,
  PDFDocumentProxy,
  PDFPageProxy,
  PDFWorker,
  PageViewport,
  RenderTask,
} from "pdfjs-dist/legacy/build/pdf.mjs";

type PdfJs = typeof import("pdfjs-dist/legacy/build/pdf.mjs");

let pdfjs: Promise<PdfJs> | null = null;

export function loadPdfJs(): Promise<PdfJs> {
  pdfjs ??= Promise.all([
    import("pdfjs-dist/legacy/build/pdf.mjs"),
    import("pdfjs-dist/legacy/build/pdf.worker.min.mjs?url"),
  ]).then(([lib, worker]) => {
    if (!lib.GlobalWorkerOptions.workerSrc) lib.GlobalWorkerOptions.workerSrc = worker.default;
    return lib;
  });
  return pdfjs;
}

// One worker for every document: starting a worker loads and compiles pdf.js's worker
// script, which would otherwise happen twice per import.
let worker: PDFWorker | null = null;

// Starts opening a document on its bytes (pdf.js takes the buffer over, so it gets a copy).
// Fonts are never compiled to code: a PDF is outside input.
export async function startPdfLoading(bytes: Uint8Array): Promise<PDFDocumentLoadingTask> {
  const lib = await loadPdfJs();
  if (!worker || worker.destroyed) worker = new lib.PDFWorker();
  return lib.getDocument({ data: bytes.slice(), worker, isEvalSupported: false, verbosity: 0 });
}

export async function openPdf(bytes: Uint8Array): Promise<PDFDocumentProxy> {
  return (await startPdfLoading(bytes)).promise;
}

// Sizes `canvas` for `viewport` in the screen's own pixels and starts drawing the page into
// it; null when the canvas gives no 2D context.
export function drawPageOnCanvas(
  page: PDFPageProxy,
  canvas: HTMLCanvasElement,
  viewport: PageViewport,
): RenderTask | null {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.floor(viewport.width * ratio);
  canvas.height = Math.floor(viewport.height * ratio);
  canvas.style.width = `${viewport.width}px`;
  canvas.style.height = `${viewport.height}px`;
  const context = canvas.getContext("2d");
  if (!context) return null;
  return page.render({
    canvas,
    canvasContext: context,
    viewport,
    transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
  });
}

// Stops a drawing and the worker's reading of its page with it. Cancelled the usual way,
// pdf.js lets the worker read the page on for a while, in case it is drawn again soon, and
// the worker makes every other page wait on that.
export function stopDrawingAtOnce(task: RenderTask): void {
  const internal = (task as unknown as { _internalRenderTask?: { cancel(error: Error): void } })
    ._internalRenderTask;
  if (internal) internal.cancel(new Error("drawing stopped"));
  else task.cancel();
}

// The text pieces of one page, in reading order.
export async function pageText(doc: PDFDocumentProxy, pageNumber: number): Promise<string[]> {
  const page = await doc.getPage(pageNumber);
  try {
    const content = await page.getTextContent();
    return content.items.map((item) => ("str" in item ? item.str : ""));
  } finally {
    page.cleanup();
  }
}

// A PDF counts as scanned exactly when its first page carries no text.
export const isTextFree = (pieces: readonly string[]) => !pieces.some((s) => s.trim() !== "");
