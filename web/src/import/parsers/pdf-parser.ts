// PDF files: the metadata at import, the page text in the background.
import { readSourceBytes } from "../source-file";
import type { BookParser, DeepParseResult } from "../types";
import { isTextFree, openPdf, pageText } from "./pdf-document";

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
    const doc = await openPdf(await readSourceBytes(source));
    try {
      // A PDF is scanned exactly when its first page carries no text.
      const first = await pageText(doc, 1);
      if (isTextFree(first)) return { totalChars: 0, scanError: "SCANNED_PDF" };
      const pages: string[] = [];
      let totalChars = 0;
      for (let n = 1; n <= doc.numPages; n++) {
        try {
          const joined = (n === 1 ? first : await pageText(doc, n))
            .join(" ")
            .replace(/\s+/g, " ")
            .trim();
          if (!joined) continue;
          pages.push(joined);
          totalChars += joined.length;
        } catch {
          // A broken page costs only its own text.
        }
      }
      return { totalChars, rawText: pages.join("\n\n") };
    } finally {
      await doc.destroy();
    }
  },
};
