// importBook: one import source becomes a new library book. The row (and any text the
// quick parse already has) is stored at once; the slow part of parsing runs afterwards
// and reports through the callbacks.
import { getDatabase } from "@/database";
import { isDesktopApp } from "@/lib/shell";
import { toLibraryBook } from "@/library/book-mapping";
import { isLowInfoTitle } from "@/library/low-info-title";
import type { ClassifyResult, LibraryBook } from "@/library/types";
import { hasRemoteImages, localizeArticleImages } from "./article/article-images";
import { normalizeTitle } from "./article/normalize-title";
import { isPodcastUrl, isRefusedPodcastPlatform } from "./article/podcast";
import { EpubParser } from "./parsers/epub-parser";
import { MediaParser } from "./parsers/media-parser";
import { PdfParser } from "./parsers/pdf-parser";
import { TextParser } from "./parsers/text-parser";
import { importPodcastEpisode } from "./podcast-import";
import { isDuplicateFailure } from "./duplicate";
import { refuseOversized } from "./size-limit";
import { baseName, extensionOf } from "./source-file";
import type { BookParser, ImportSource, QuickParseResult, ScanStatus } from "./types";

// In the order the choice tries them.
const FILE_PARSERS: BookParser[] = [EpubParser, PdfParser, MediaParser, TextParser];

// Every extension a local file may have to be imported.
export const IMPORTABLE_EXTENSIONS = ["epub", "pdf", "txt", "mp4", "mov", "m4a", "mp3", "wav"];

const INSERT_BOOK =
  "INSERT INTO books (id, file_path, title, author, language, cover_data, format, media_path, toc, created_at, source_url, feed_id) " +
  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const INSERT_RAW_TEXT = "INSERT INTO content_raw (book_id, raw_text) VALUES (?, ?)";

// The scheme is compared without regard to case, like every other web-address test.
export function isWebAddress(path: string): boolean {
  return /^https?:\/\//i.test(path);
}

// What the import can take: a web address, or a file with one of the importable extensions.
export function isImportablePath(path: string): boolean {
  return isWebAddress(path) || IMPORTABLE_EXTENSIONS.includes(extensionOf(path));
}

async function articleParser(): Promise<BookParser> {
  const { ArticleParser } = await import("./article/article-parser");
  return new ArticleParser();
}

export async function pickParser(source: ImportSource): Promise<BookParser> {
  if (source.type === "extension" || isWebAddress(source.path)) return articleParser();
  const ext = extensionOf(source.path);
  const parser = FILE_PARSERS.find((p) => p.supportedExtensions.includes(ext));
  if (!parser) throw new Error("Unsupported format: ." + ext);
  return parser;
}

function fallbackTitle(path: string, parsed: QuickParseResult, web: boolean): string {
  if (parsed.format === "article" && web) {
    try {
      return new URL(path).hostname;
    } catch {
      return "";
    }
  }
  return baseName(path).replace(/\.(epub|pdf|txt)$/i, "");
}

async function insertRawText(bookId: string, text: string, tag: string): Promise<void> {
  try {
    await (await getDatabase()).execute(INSERT_RAW_TEXT, [bookId, text]);
  } catch (e) {
    console.error(tag, e);
  }
}

function runDeepParse(
  parser: BookParser,
  source: ImportSource,
  bookId: string,
  title: string,
  store: boolean,
  onTotalChars?: (bookId: string, count: number) => void,
  onScanStatus?: (bookId: string, status: ScanStatus) => void,
): void {
  void (async () => {
    const result = await parser.deepParse(source);
    if (result.scanError === "SCANNED_PDF") {
      // The scan status belongs to a stored book; a plain browser stores none.
      if (store)
        onScanStatus?.(bookId, isLowInfoTitle(title) ? "SCANNED_PDF_LOW_INFO" : "SCANNED_PDF");
      return;
    }
    if (store) {
      await (
        await getDatabase()
      ).execute("UPDATE books SET total_chars = ? WHERE id = ?", [result.totalChars, bookId]);
      if (result.rawText) await insertRawText(bookId, result.rawText, "[content_raw pdf]");
    }
    onTotalChars?.(bookId, result.totalChars);
  })().catch((e) => console.error("[deepParse]", e));
}

export async function importBook(
  source: ImportSource,
  onTotalChars?: (bookId: string, count: number) => void,
  onScanStatus?: (bookId: string, status: ScanStatus) => void,
  onClassify?: (bookId: string, result: ClassifyResult) => void,
  // The feed an entry was saved from; a signal that aborts when the caller gave up waiting,
  // after which nothing is stored.
  { feedId, signal }: { feedId?: string; signal?: AbortSignal } = {},
): Promise<LibraryBook> {
  // Accepted for the callers' sake; no classification runs at import in this version.
  void onClassify;
  const path = source.path;
  const desktop = isDesktopApp();
  if (desktop) {
    const rows = await (
      await getDatabase()
    ).select("SELECT id FROM books WHERE file_path = ? LIMIT 1", [path]);
    if (rows.length > 0) throw new Error("DUPLICATE");
  }
  if (source.type === "path" && (isPodcastUrl(path) || isRefusedPodcastPlatform(path))) {
    return importPodcastEpisode(path, signal);
  }

  const parser = await pickParser(source);
  if (source.type !== "extension" && !isWebAddress(path)) await refuseOversized(source);
  const parsed = await parser.quickParse(source);
  if (signal?.aborted) {
    parser.abandon?.(source);
    signal.throwIfAborted();
  }
  console.info(
    "[importBook] quickParse 完成 format=" + parsed.format,
    parsed.title,
    parsed.rawText?.length ?? 0,
    parsed.seedText?.length ?? 0,
  );

  const id = crypto.randomUUID();
  const createdAt = Date.now();
  const web = isWebAddress(path);
  // A title of blanks alone (PDFs have them) is no title.
  const title = normalizeTitle(
    parsed.title.trim() || fallbackTitle(path, parsed, web) || "未知书名",
  );
  const sourceUrl = parsed.format === "article" && web ? path : null;
  const row = {
    id,
    file_path: path,
    title,
    author: parsed.author,
    language: parsed.language,
    cover_data: parsed.coverData,
    format: parsed.format,
    media_path: parsed.mediaPath ?? null,
    source_url: sourceUrl,
    total_chars: null,
    toc: JSON.stringify(parsed.toc),
    created_at: createdAt,
    ai_summary: null,
    tags: null,
    topic_id: null,
    topic_source: null,
    first_opened_at: null,
  };

  if (desktop) {
    const db = await getDatabase();
    try {
      await db.execute(INSERT_BOOK, [
        id,
        path,
        title,
        row.author,
        row.language,
        row.cover_data,
        row.format,
        row.media_path,
        row.toc,
        createdAt,
        sourceUrl,
        feedId ?? null,
      ]);
    } catch (e) {
      parser.abandon?.(source);
      if (isDuplicateFailure(e)) throw new Error("DUPLICATE", { cause: e });
      throw e;
    }
    if (parsed.rawText) await insertRawText(id, parsed.rawText, "[content_raw article]");
    // A page's images are copied as soon as it is stored, so it reads offline from the
    // start; the article view would otherwise start this only when it is first opened.
    if (source.type === "path" && sourceUrl && parsed.rawText && hasRemoteImages(parsed.rawText))
      void localizeArticleImages(id, sourceUrl);
  }
  runDeepParse(parser, source, id, title, desktop, onTotalChars, onScanStatus);
  return toLibraryBook(row);
}
