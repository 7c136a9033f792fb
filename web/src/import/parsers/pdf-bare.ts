// In automation-driven runs only: the PDF benchmark compares the reader with pdf.js alone,
// which here opens a file and draws pages of it into one canvas over the page, nothing else.
import { drawPageOnCanvas, loadPdfJs, openPdf } from "./pdf-document";

// Draws each of `pages` in turn at `width` CSS pixels; answers the milliseconds from the call
// to the first page drawn, then from each page's start to its drawing.
export async function drawBarePdfPages(
  path: string,
  pages: number[],
  width: number,
): Promise<number[]> {
  const t0 = performance.now();
  const canvas = document.createElement("canvas");
  canvas.setAttribute("data-bare-pdf", "");
  canvas.style.cssText = "position:fixed;left:0;top:0;z-index:100;background:#fff";
  document.body.append(canvas);
  const { readFile } = await import("@/lib/shell/fs");
  // Opened and drawn as the reader opens and draws a page, without the reader around it.
  const [bytes] = await Promise.all([readFile(path), loadPdfJs()]);
  const doc = await openPdf(bytes);
  const times: number[] = [];
  let start = t0;
  try {
    for (const n of pages) {
      const page = await doc.getPage(n);
      const viewport = page.getViewport({ scale: width / page.getViewport({ scale: 1 }).width });
      await drawPageOnCanvas(page, canvas, viewport)?.promise;
      const now = performance.now();
      times.push(now - start);
      start = now;
    }
  } finally {
    await doc.destroy();
  }
  return times;
}
