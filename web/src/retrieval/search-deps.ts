// The data operations of the searches: the native vector and full-text searches, chunk
// loads from the reading index, the per-book look-ups (cached for the life of the page),
// the query embedding and the rerank call.
import {
  NoApiKeyError,
  embedText,
  getDatabase,
  getSiliconFlowKey,
  invoke,
} from "@/shell/shared-services";
import { rerank } from "./rerank";

export interface ChunkScore {
  chunkId: string;
  score: number;
}

export interface ParagraphChunk {
  id: string;
  bookId: string;
  chapterChunkId: string;
  text: string;
  charCount: number;
  cfiStart: string | null;
  cfiEnd: string | null;
  seq: number;
  contextText: string | null;
  structGroupId: string | null;
  chapterTitle?: string;
  chapterHref?: string;
  bookLang?: string;
}

export interface SearchDeps {
  vectorSearch(
    bookId: string,
    embedding: number[],
    topK: number,
    chapterChunkIds?: string[],
  ): Promise<ChunkScore[]>;
  ftsSearch(
    bookId: string,
    query: string,
    topK: number,
    chapterChunkIds?: string[],
  ): Promise<ChunkScore[]>;
  loadChunksByIds(ids: string[]): Promise<Map<string, ParagraphChunk>>;
  loadAllChunksOfBook(bookId: string, chapterChunkIds?: string[]): Promise<ParagraphChunk[]>;
  getBookIndexedChars(bookId: string): Promise<number | null>;
  getBookLanguage(bookId: string): Promise<string | null>;
  embedQuery(text: string): Promise<number[]>;
  rerank(query: string, documents: string[]): Promise<number[]>;
}

// Below this many indexed characters a book is read whole.
export const DIRECT_READ_CHARS = 6000;

interface ChunkRow {
  id: string;
  book_id: string;
  chapter_chunk_id: string;
  text: string;
  char_count: number | null;
  cfi_start: string | null;
  cfi_end: string | null;
  seq: number | null;
  context_text: string | null;
  chapter_title: string | null;
  chapter_href: string | null;
  language: string | null;
}

const CHUNK_SELECT =
  "SELECT p.id, p.book_id, p.chapter_chunk_id, p.text, p.char_count, p.cfi_start, p.cfi_end, p.seq, p.context_text, " +
  "c.chapter_title, c.chapter_href, b.language " +
  "FROM paragraph_chunks p LEFT JOIN chapter_chunks c ON p.chapter_chunk_id = c.id LEFT JOIN books b ON p.book_id = b.id";

export const placeholders = (count: number, from = 1) =>
  Array.from({ length: count }, (_, i) => `$${from + i}`).join(", ");

function chunkOf(row: ChunkRow): ParagraphChunk {
  const chunk: ParagraphChunk = {
    id: row.id,
    bookId: row.book_id,
    chapterChunkId: row.chapter_chunk_id,
    text: row.text,
    charCount: row.char_count ?? 0,
    cfiStart: row.cfi_start,
    cfiEnd: row.cfi_end,
    seq: row.seq ?? 0,
    contextText: row.context_text,
    structGroupId: null,
  };
  if (row.chapter_title !== null) chunk.chapterTitle = row.chapter_title;
  if (row.chapter_href !== null) chunk.chapterHref = row.chapter_href;
  if (row.language !== null) chunk.bookLang = row.language;
  return chunk;
}

export async function loadChunksByIds(ids: string[]): Promise<Map<string, ParagraphChunk>> {
  if (ids.length === 0) return new Map();
  const db = await getDatabase();
  const rows = await db.select<ChunkRow>(
    `${CHUNK_SELECT} WHERE p.id IN (${placeholders(ids.length)})`,
    ids,
  );
  return new Map(rows.map((row) => [row.id, chunkOf(row)]));
}

export async function loadAllChunksOfBook(
  bookId: string,
  chapterChunkIds?: string[],
): Promise<ParagraphChunk[]> {
  if (chapterChunkIds?.length === 0) return [];
  const db = await getDatabase();
  const scope = chapterChunkIds
    ? ` AND p.chapter_chunk_id IN (${placeholders(chapterChunkIds.length, 2)})`
    : "";
  const rows = await db.select<ChunkRow>(
    `${CHUNK_SELECT} WHERE p.book_id = $1${scope} ORDER BY p.chapter_chunk_id, p.seq`,
    [bookId, ...(chapterChunkIds ?? [])],
  );
  return rows.map(chunkOf);
}

async function vectorSearch(
  bookId: string,
  embedding: number[],
  topK: number,
  chapterChunkIds?: string[],
) {
  const found = await invoke("search_similar_chunks", {
    bookId,
    queryEmbedding: embedding,
    topK,
    ...(chapterChunkIds && { chapterChunkIds }),
  });
  if (found.skipped > 0) console.warn(`[search] ${found.skipped} 条向量因损坏/维度不符被跳过`);
  return ranked(found.results);
}

// A score that was not a finite number arrives as null; it ranks as 0, as the arithmetic of
// the ranking always took it.
function ranked(results: { chunkId: string; score: number | null }[]): ChunkScore[] {
  return results.map((r) => ({ chunkId: r.chunkId, score: r.score ?? 0 }));
}

async function ftsSearch(bookId: string, query: string, topK: number, chapterChunkIds?: string[]) {
  const found = await invoke("search_chunks_fts", {
    bookId,
    query,
    topK,
    chapterChunkIds,
  });
  return ranked(found.results);
}

// Never cleared, also not when a book is re-indexed: a book still being indexed may pass
// the direct-read limit later, so counts below it are asked again each time.
const indexedChars = new Map<string, number>();
const languages = new Map<string, string | null>();

async function getBookIndexedChars(bookId: string): Promise<number | null> {
  const cached = indexedChars.get(bookId);
  if (cached !== undefined) return cached;
  try {
    const db = await getDatabase();
    const [row] = await db.select<{ total: number }>(
      "SELECT COALESCE(SUM(char_count), 0) AS total FROM paragraph_chunks WHERE book_id = $1",
      [bookId],
    );
    const total = Number(row?.total ?? 0);
    if (total >= DIRECT_READ_CHARS) indexedChars.set(bookId, total);
    return total;
  } catch (error) {
    console.warn(
      `[search] 查询已索引字数失败（book=${bookId}），按"未知"处理，跳过直读判定:`,
      error,
    );
    return null;
  }
}

async function getBookLanguage(bookId: string): Promise<string | null> {
  if (languages.has(bookId)) return languages.get(bookId) ?? null;
  try {
    const db = await getDatabase();
    const [row] = await db.select<{ language: string | null }>(
      "SELECT language FROM books WHERE id = $1",
      [bookId],
    );
    const language = row?.language ?? null;
    languages.set(bookId, language);
    return language;
  } catch (error) {
    console.warn(`[search] 查询书籍语言失败（book=${bookId}），按"未知"处理:`, error);
    return null;
  }
}

async function embedQuery(text: string): Promise<number[]> {
  const key = await getSiliconFlowKey();
  if (!key) {
    console.warn("[search] 无 siliconflow key，跳过语义检索");
    throw new NoApiKeyError("硅基流动");
  }
  return embedText(text, key);
}

export const defaultSearchDeps: SearchDeps = {
  vectorSearch,
  ftsSearch,
  loadChunksByIds,
  loadAllChunksOfBook,
  getBookIndexedChars,
  getBookLanguage,
  embedQuery,
  rerank,
};
