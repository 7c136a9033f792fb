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

// Starts opening a document on its bytes (pdf.js takes the buffer over, so it gets a copy),
// in the shared worker unless `on` names another. Fonts are never compiled to code: a PDF
// is outside input.
export async function startPdfLoading(
  bytes: Uint8Array,
  on?: PDFWorker,
): Promise<PDFDocumentLoadingTask> {
  const lib = await loadPdfJs();
  if (!worker || worker.destroyed) worker = new lib.PDFWorker();
  return lib.getDocument({
    data: bytes.slice(),
    worker: on ?? worker,
    isEvalSupported: false,
    verbosity: 0,
  });
}

export async function openPdf(bytes: Uint8Array, on?: PDFWorker): Promise<PDFDocumentProxy> {
  return (await startPdfLoading(bytes, on)).promise;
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

// Further workers for reading a long document's text side by side with the one above: a
// page's text costs the worker about a millisecond, the window nothing. Kept for later
// documents, as the one above is; each holds a copy of a document only while it reads it.
const HELPER_COUNT = Math.min(
  2,
  Math.max(0, Math.floor((globalThis.navigator?.hardwareConcurrency ?? 2) / 2) - 1),
);
const helpers: PDFWorker[] = [];
// Below this many pages a helper's opening of the document costs more than it saves.
const PAGES_FOR_HELPERS = 64;
// Requests each worker has outstanding, so that none waits on the page between pages.
const IN_FLIGHT = 4;

// Started after a long document was read without them, not while it is read: a starting
// worker compiles pdf.js's worker script, which slows that read more than the worker helps.
function startHelpers(lib: PdfJs): void {
  for (let i = 0; i < HELPER_COUNT; i++)
    if (!helpers[i] || helpers[i]!.destroyed) helpers[i] = new lib.PDFWorker();
}

// The text pieces of pages `from` to the last of `doc` (opened on `bytes`), in page order;
// null for a page that cannot be read. Each worker takes the next page not yet asked for, so a
// helper still starting up takes only what is left when it is ready. Once `stop` aborts, no
// page is asked for any more and the answer is incomplete.
export async function pageTexts(
  doc: PDFDocumentProxy,
  bytes: Uint8Array,
  from: number,
  stop?: AbortSignal,
): Promise<(string[] | null)[]> {
  const last = doc.numPages;
  const texts: (string[] | null)[] = new Array<string[] | null>(Math.max(0, last - from + 1));
  let next = from;
  const take = async (source: PDFDocumentProxy) => {
    while (next <= last && !stop?.aborted) {
      const n = next++;
      try {
        texts[n - from] = await pageText(source, n);
      } catch {
        // A page a helper fails on is read once more where it would have been read alone.
        texts[n - from] = source === doc ? null : await pageText(doc, n).catch(() => null);
      }
    }
  };
  const lanes = (source: PDFDocumentProxy) =>
    Promise.all(Array.from({ length: IN_FLIGHT }, () => take(source)));
  const lib = await loadPdfJs();
  const long = last - from + 1 >= PAGES_FOR_HELPERS;
  const workers = long ? helpers.filter((helper) => !helper.destroyed) : [];
  await Promise.all([
    lanes(doc),
    ...workers.map(async (helper) => {
      const copy = await openPdf(bytes, helper).catch(() => null);
      if (!copy) return;
      try {
        await lanes(copy);
      } finally {
        await copy.destroy();
      }
    }),
  ]);
  if (long) startHelpers(lib);
  return texts;
}

// A PDF counts as scanned exactly when its first page carries no text.
export const isTextFree = (pieces: readonly string[]) => !pieces.some((s) => s.trim() !== "");
