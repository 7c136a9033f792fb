// PDF files: the metadata at import, the page text in the background.
import { readSourceBytes } from "../source-file";
import type { BookParser, DeepParseResult } from "../types";
import { isTextFree, openPdf, pageText, pageTexts } from "./pdf-document";

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function twoLetterLanguage(value: string): string {
  return value.toLowerCase().slice(0, 2) || "en";
}

export const PdfParser: BookParser = {
  supportedExtensions: ["pdf"],
  async quickParse(source) {
    const doc = await openPdf(await readSourceBytes(source));
    try {
      let info: Record<string, unknown> = {};
      try {
        info = ((await doc.getMetadata()).info ?? {}) as Record<string, unknown>;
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
    } finally {
      await doc.destroy();
    }
  },
  async deepParse(source): Promise<DeepParseResult> {
    const bytes = await readSourceBytes(source);
    const doc = await openPdf(bytes);
    try {
      // A PDF is scanned exactly when its first page carries no text.
      const first = await pageText(doc, 1);
      if (isTextFree(first)) return { totalChars: 0, scanError: "SCANNED_PDF" };
      const pages: string[] = [];
      let totalChars = 0;
      // A broken page (null) costs only its own text.
      for (const pieces of [first, ...(await pageTexts(doc, bytes, 2))]) {
        const joined = pieces?.join(" ").replace(/\s+/g, " ").trim();
        if (!joined) continue;
        pages.push(joined);
        totalChars += joined.length;
      }
      return { totalChars, rawText: pages.join("\n\n") };
    } finally {
      await doc.destroy();
    }
  },
};
