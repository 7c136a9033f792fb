// The library's records, shared by every feature that shows or stores books.

export type BookFormat = "epub" | "pdf" | "article" | "transcript";

export interface TocEntry {
  id: string;
  label: string;
  href: string;
  subitems: TocEntry[];
}

export interface ReadingProgress {
  progressPercent: number;
  currentChapter?: string;
  lastReadAt?: number;
  cfiPosition?: string;
}

export interface LibraryBook {
  id: string;
  filePath: string;
  title: string;
  author: string;
  language: string;
  coverData?: string;
  // A cover is stored but was not read with the list (see cover-urls.ts).
  hasCover?: boolean;
  format: BookFormat;
  mediaPath?: string;
  sourceUrl?: string;
  totalChars?: number;
  toc?: TocEntry[];
  createdAt: number;
  aiSummary?: string;
  tags?: string[];
  topicId: string | null;
  topicSource: "user" | "ai";
  firstOpenedAt: number | null;
  progress?: ReadingProgress;
  // Only on "transcript" books: whether the transcript is stored.
  transcriptReady?: boolean;
}

export interface Topic {
  id: string;
  name: string;
  source: "user" | "ai";
  summary?: string;
}

// The short form of a book that lists of books by topic or by id need.
export interface BookDigest {
  id: string;
  title: string;
  topicId: string | null;
}

export interface ReaderSettings {
  fontFamily: string;
  fontSize: number;
}

export const DEFAULT_READER_SETTINGS: ReaderSettings = {
  fontFamily: '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
  fontSize: 16,
};

// A classification of a book into a topic, as the books store applies it.
export interface ClassifyResult {
  topicId: string | null;
  topicIsNew: boolean;
  topicSource: "user" | "ai";
  aiSummary: string;
  tags: string[];
}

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
