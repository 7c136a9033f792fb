// Books written into the reading index through the native commands, for the suites that
// run the retrieval functions against the real bridge.
import { invoke } from "@/lib/shell";
import { insertBook } from "../../../test/library-db";

export interface ParagraphFixture {
  id: string;
  text: string;
  cfiStart?: string;
  structGroupId?: string;
  // 3 numbers: the chunk's stored embedding.
  vector?: number[];
  contextText?: string;
}

export interface ChapterFixture {
  id: string;
  href: string;
  title?: string;
  paragraphs: ParagraphFixture[];
}

export interface BookFixture {
  title?: string;
  language?: string;
  toc?: unknown;
  chapters: ChapterFixture[];
}

export async function indexBook(bookId: string, book: BookFixture): Promise<void> {
  await insertBook(bookId, {
    title: book.title ?? bookId,
    language: book.language ?? "en",
    ...(book.toc !== undefined ? { toc: JSON.stringify(book.toc) } : {}),
  });
  for (const [order, chapter] of book.chapters.entries()) {
    await invoke("write_chapter_phase1", {
      chapterChunk: {
        id: chapter.id,
        bookId,
        chapterHref: chapter.href,
        chapterTitle: chapter.title ?? null,
        charCount: chapter.paragraphs.reduce((sum, p) => sum + p.text.length, 0),
        cfiStart: null,
        cfiEnd: null,
        summaryOrder: order,
      },
      paragraphChunks: chapter.paragraphs.map((p, seq) => ({
        id: p.id,
        bookId,
        chapterChunkId: chapter.id,
        text: p.text,
        charCount: p.text.length,
        cfiStart: p.cfiStart ?? null,
        cfiEnd: p.cfiStart ? `${p.cfiStart}-end` : null,
        seq,
        structGroupId: p.structGroupId ?? null,
      })),
      sentences: [],
    });
  }
  const paragraphs = book.chapters.flatMap((c) => c.paragraphs);
  const embeddings = paragraphs.flatMap((p) =>
    p.vector
      ? [
          {
            chunkId: p.id,
            bookId,
            embedding: p.vector,
            dim: p.vector.length,
            model: "BAAI/bge-m3",
            createdAt: 1,
          },
        ]
      : [],
  );
  if (embeddings.length > 0) await invoke("write_chunk_embeddings_batch", { embeddings });
  const contexts = paragraphs.flatMap((p) =>
    p.contextText ? [{ chunkId: p.id, bookId, contextText: p.contextText }] : [],
  );
  if (contexts.length > 0) await invoke("update_chunk_contexts_batch", { items: contexts });
}
