// What an import starts from and what its parsers produce.
import type { BookFormat, TocEntry } from "@/library/types";

// A page the browser extension captured.
export interface ImportPayload {
  url: string;
  title: string;
  html: string;
  siteName?: string | null;
  capturedAt?: number | null;
}

// What an import starts from: a local path or web address, a file picked in a plain
// browser, or a page the browser extension captured.
export interface ImportSource {
  type: "path" | "file" | "extension";
  // The file path or web address ("path"), the file's name ("file"), the page address ("extension").
  path: string;
  file?: File;
  extensionPayload?: ImportPayload;
}

// What the background parse of an import reports for a scanned PDF.
export type ScanStatus = "SCANNED_PDF" | "SCANNED_PDF_LOW_INFO" | "AI_SKIPPED";

// The part of a parse the new book is stored from at once.
export interface QuickParseResult {
  title: string;
  author: string;
  language: string;
  coverData: string | null;
  toc: TocEntry[];
  format: BookFormat;
  seedText?: string;
  // Stored as the book's content_raw.
  rawText?: string;
  mediaPath?: string;
}

// The slower part, finished after the book is shown.
export interface DeepParseResult {
  totalChars: number;
  seedText?: string;
  introText?: string;
  rawText?: string;
  scanError?: "SCANNED_PDF";
}

export interface BookParser {
  // Lower-case file extensions.
  supportedExtensions: string[];
  quickParse(source: ImportSource): Promise<QuickParseResult>;
  deepParse(source: ImportSource): Promise<DeepParseResult>;
}
