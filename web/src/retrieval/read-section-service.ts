// The section reader, a separately loaded module: the book text around a passage (a whole
// chapter chunk, or a window of paragraphs around one paragraph chunk) within a character
// budget, and the lookups of paragraph chunks. Shared services come only from the main
// module's export list.
import { getDatabase } from "@/shell/shared-services";

export interface SectionSegment {
  paragraphId: string;
  seq: number;
  text: string;
  cfiStart: string | null;
  cfiEnd: string | null;
}

export interface ReadSectionResult {
  bookId: string;
  chapterId: string | null;
  chapterTitle: string | null;
  segments: SectionSegment[];
  truncated: boolean;
}

export interface ReadSectionParams {
  bookId: string;
  chapterId?: string | null;
  paragraphId?: string | null;
  before?: number;
  after?: number;
  maxChars?: number;
}

export interface ParagraphChunkInfo {
  id: string;
  bookId: string;
  chapterChunkId: string;
  seq: number;
  text: string;
  chapterTitle?: string;
}

interface SegmentRow {
  id: string;
  seq: number;
  text: string;
  cfi_start: string | null;
  cfi_end: string | null;
}

interface ChapterRow {
  id: string;
  chapter_title: string | null;
}

interface ParagraphRow {
  id: string;
  chapter_chunk_id: string;
  seq: number;
  book_id: string;
}

interface ParagraphInfoRow {
  id: string;
  book_id: string;
  chapter_chunk_id: string;
  seq: number;
  text: string;
  chapter_title: string | null;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

function nothingFound(bookId: string): ReadSectionResult {
  return { bookId, chapterId: null, chapterTitle: null, segments: [], truncated: false };
}

// Rows in seq order until the running length reaches the budget; the paragraph that
// crosses it is kept whole.
function collect(
  rows: SegmentRow[],
  maxChars: number,
): { segments: SectionSegment[]; truncated: boolean } {
  const segments: SectionSegment[] = [];
  let total = 0;
  for (const [i, row] of rows.entries()) {
    segments.push({
      paragraphId: row.id,
      seq: row.seq,
      text: row.text,
      cfiStart: row.cfi_start,
      cfiEnd: row.cfi_end,
    });
    total += row.text.length;
    if (total >= maxChars) return { segments, truncated: i < rows.length - 1 };
  }
  return { segments, truncated: false };
}

export async function readSection(params: ReadSectionParams): Promise<ReadSectionResult> {
  const { bookId, chapterId, paragraphId } = params;
  if (Boolean(chapterId) === Boolean(paragraphId))
    throw new Error("readSection: 必须恰好传入 chapterId（模式A）或 paragraphId（模式B）其中之一");
  const before = clamp(params.before ?? 2, 0, 10);
  const after = clamp(params.after ?? 5, 0, 20);
  const maxChars = params.maxChars ?? 6000;
  const db = await getDatabase();

  if (chapterId) {
    const [chapter] = await db.select<ChapterRow>(
      "SELECT id, chapter_title FROM chapter_chunks WHERE id = $1 AND book_id = $2",
      [chapterId, bookId],
    );
    if (!chapter) return nothingFound(bookId);
    const rows = await db.select<SegmentRow>(
      "SELECT id, seq, text, cfi_start, cfi_end FROM paragraph_chunks WHERE chapter_chunk_id = $1 ORDER BY seq ASC",
      [chapterId],
    );
    return { bookId, chapterId, chapterTitle: chapter.chapter_title, ...collect(rows, maxChars) };
  }

  const [paragraph] = await db.select<ParagraphRow>(
    "SELECT id, chapter_chunk_id, seq, book_id FROM paragraph_chunks WHERE id = $1",
    [paragraphId],
  );
  if (!paragraph) return nothingFound(bookId);
  const [chapter] = await db.select<ChapterRow>(
    "SELECT id, chapter_title FROM chapter_chunks WHERE id = $1",
    [paragraph.chapter_chunk_id],
  );
  // From here on the paragraph's own book counts, not the one the caller named.
  if (!chapter) return nothingFound(paragraph.book_id);
  const seq = paragraph.seq;
  const rows = await db.select<SegmentRow>(
    "SELECT id, seq, text, cfi_start, cfi_end FROM paragraph_chunks WHERE chapter_chunk_id = $1 AND seq >= $2 AND seq <= $3 ORDER BY seq ASC",
    [paragraph.chapter_chunk_id, Math.max(0, seq - before), seq + after],
  );
  return {
    bookId: paragraph.book_id,
    chapterId: paragraph.chapter_chunk_id,
    chapterTitle: chapter.chapter_title,
    ...collect(rows, maxChars),
  };
}

const PARAGRAPH_INFO_SELECT =
  "SELECT p.id, p.book_id, p.chapter_chunk_id, p.seq, p.text, c.chapter_title FROM paragraph_chunks p LEFT JOIN chapter_chunks c ON c.id = p.chapter_chunk_id";

function paragraphInfo(row: ParagraphInfoRow): ParagraphChunkInfo {
  const info: ParagraphChunkInfo = {
    id: row.id,
    bookId: row.book_id,
    chapterChunkId: row.chapter_chunk_id,
    seq: row.seq,
    text: row.text,
  };
  if (row.chapter_title) info.chapterTitle = row.chapter_title;
  return info;
}

export async function findParagraphChunk(id: string): Promise<ParagraphChunkInfo | null> {
  const db = await getDatabase();
  const [row] = await db.select<ParagraphInfoRow>(`${PARAGRAPH_INFO_SELECT} WHERE p.id = $1`, [id]);
  return row ? paragraphInfo(row) : null;
}

export async function listChapterParagraphChunks(
  chapterChunkId: string,
): Promise<ParagraphChunkInfo[]> {
  const db = await getDatabase();
  const rows = await db.select<ParagraphInfoRow>(
    `${PARAGRAPH_INFO_SELECT} WHERE p.chapter_chunk_id = $1 ORDER BY p.seq ASC`,
    [chapterChunkId],
  );
  return rows.map(paragraphInfo);
}
