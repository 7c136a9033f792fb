// What an import starts from and what its parsers produce.
import type { BookFormat, ImportSource, TocEntry } from "@/library/types";

// The books store takes and gives import sources and scan statuses, so they are the
// library's records; the pipeline's files name them from here as well.
export type { ImportPayload, ImportSource, ScanStatus } from "@/library/types";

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
  // The import stopped between the two: whatever quickParse began for deepParse is let go.
  abandon?(source: ImportSource): void;
}
