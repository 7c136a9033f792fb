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
