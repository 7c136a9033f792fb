// A `books` row (and its reading_progress row) as the LibraryBook every view reads. A leaf
// module: the import pipeline builds its new books with it too.
import type { BookFormat, LibraryBook, ReadingProgress, TocEntry } from "./types";

// The 17 columns a LibraryBook is built from, in the order every book query selects them.
export const BOOK_COLUMNS =
  "id, file_path, title, author, language, cover_data, format, media_path, source_url, total_chars, toc, " +
  "created_at, ai_summary, tags, topic_id, topic_source, first_opened_at";

// The same for lists of many books: the covers (some tens of KB each) stay in the database
// and only whether there is one comes along; a card reads its cover when it shows.
export const LISTED_BOOK_COLUMNS =
  BOOK_COLUMNS.replace("cover_data", "NULL AS cover_data") +
  ", coalesce(cover_data, '') <> '' AS has_cover";

export interface BookRow {
  id: string;
  file_path: string;
  title: string;
  author: string;
  language: string;
  cover_data: string | null;
  format: string;
  media_path: string | null;
  source_url: string | null;
  total_chars: number | null;
  toc: string | null;
  created_at: number;
  ai_summary: string | null;
  tags: string | null;
  topic_id: string | null;
  topic_source: string | null;
  first_opened_at: number | null;
  // Only in lists: 1 when a cover is stored.
  has_cover?: number;
}

export interface ProgressRow {
  book_id: string;
  cfi_position: string | null;
  progress_percent: number;
  current_chapter: string | null;
  last_read_at: number | null;
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

// A stored table of contents that cannot be read costs only that book its contents list,
// never the whole library.
function readToc(row: BookRow): TocEntry[] | undefined {
  if (row.toc === null || row.toc === "") return undefined;
  const parsed = parseJson(row.toc);
  if (parsed.ok && Array.isArray(parsed.value)) return parsed.value as TocEntry[];
  console.warn("[library] 目录无法解析，已忽略:", row.id);
  return undefined;
}

function readTags(text: string | null): string[] | undefined {
  if (text === null) return [];
  const parsed = parseJson(text);
  return parsed.ok && Array.isArray(parsed.value) ? (parsed.value as string[]) : undefined;
}

function toReadingProgress(row: ProgressRow): ReadingProgress {
  const progress: ReadingProgress = { progressPercent: Number(row.progress_percent) };
  if (row.current_chapter !== null) progress.currentChapter = row.current_chapter;
  if (row.last_read_at !== null) progress.lastReadAt = row.last_read_at;
  if (row.cfi_position !== null) progress.cfiPosition = row.cfi_position;
  return progress;
}

export function toLibraryBook(row: BookRow, progressRow?: ProgressRow): LibraryBook {
  const book: LibraryBook = {
    id: row.id,
    filePath: row.file_path,
    title: row.title,
    author: row.author,
    language: row.language,
    format: row.format as BookFormat,
    createdAt: row.created_at,
    topicId: row.topic_id,
    topicSource: row.topic_source === "user" ? "user" : "ai",
    firstOpenedAt: row.first_opened_at,
  };
  if (row.cover_data !== null) book.coverData = row.cover_data;
  else if (row.has_cover) book.hasCover = true;
  if (row.media_path !== null) book.mediaPath = row.media_path;
  if (row.source_url !== null) book.sourceUrl = row.source_url;
  if (row.total_chars !== null) book.totalChars = row.total_chars;
  const toc = readToc(row);
  if (toc) book.toc = toc;
  if (row.ai_summary !== null) book.aiSummary = row.ai_summary;
  const tags = readTags(row.tags);
  if (tags) book.tags = tags;
  if (progressRow) book.progress = toReadingProgress(progressRow);
  return book;
}
