// PDF files: the metadata at import, the page text in the background.
import type { PDFDocumentProxy } from "pdfjs-dist/legacy/build/pdf.mjs";
import { readSourceBytes } from "../source-file";
import type { BookParser, DeepParseResult, ImportSource } from "../types";
import { isTextFree, openPdf, pageText, pageTexts } from "./pdf-document";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function twoLetterLanguage(value: string): string {
  return value.toLowerCase().slice(0, 2) || "en";
}

async function readText(
  doc: PDFDocumentProxy,
  bytes: Uint8Array,
  stop?: AbortSignal,
): Promise<DeepParseResult> {
  // A PDF is scanned exactly when its first page carries no text.
  const first = await pageText(doc, 1);
  if (isTextFree(first)) return { totalChars: 0, scanError: "SCANNED_PDF" };
  const pages: string[] = [];
  let totalChars = 0;
  // A broken page (null) costs only its own text.
  for (const pieces of [first, ...(await pageTexts(doc, bytes, 2, stop))]) {
    const joined = pieces?.join(" ").replace(/\s+/g, " ").trim();
    if (!joined) continue;
    pages.push(joined);
    totalChars += joined.length;
  }
  return { totalChars, rawText: pages.join("\n\n") };
}

// The text the quick parse began reading, by source, until the deep parse takes it or the
// import lets it go: the file is read and opened once, and its pages are read while the
// book's row is written. Let go, the reading stops at the pages already asked for, and the
// document goes once they are answered (pdf.js leaves requests unanswered when a document
// is destroyed under them).
const begun = new Map<ImportSource, { text: Promise<DeepParseResult>; stop: AbortController }>();

export const PdfParser: BookParser = {
  supportedExtensions: ["pdf"],
  async quickParse(source) {
    const bytes = await readSourceBytes(source);
    const doc = await openPdf(bytes);
    // Asked for ahead of the pages, so the row waits on nothing they do.
    const metadata = doc.getMetadata();
    const stop = new AbortController();
    const reading = readText(doc, bytes, stop.signal).finally(() => doc.destroy());
    // Its failure is the deep parse's to report, or nobody's once the import lets it go.
    reading.catch(() => {});
    begun.set(source, { text: reading, stop });
    let info: Record<string, unknown> = {};
    try {
      info = ((await metadata).info ?? {}) as Record<string, unknown>;
    } catch {
      // Unreadable metadata counts as none.
    }
    return {
      title: text(info.Title),
      author: text(info.Author),
      language: twoLetterLanguage(text(info.Language) || "en"),
      coverData: null,
      toc: [],
      format: "pdf",
    };
  },
  async deepParse(source): Promise<DeepParseResult> {
    const started = begun.get(source);
    if (started) {
      begun.delete(source);
      return started.text;
    }
    const bytes = await readSourceBytes(source);
    const doc = await openPdf(bytes);
    try {
      return await readText(doc, bytes);
    } finally {
      await doc.destroy();
    }
  },
  abandon(source) {
    begun.get(source)?.stop.abort();
    begun.delete(source);
  },
};
