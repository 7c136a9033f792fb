// How far each book is indexed: one entry per row of the reading index's status table.
import { getDatabase } from "@/database";
import { isDesktopApp } from "@/lib/shell";

export interface BookIndexStatus {
  bookId: string;
  embeddingStatus: string;
  chunked: boolean;
}

interface StatusRow {
  book_id: string;
  embedding_status: string | null;
  phase1_done: number;
}

export async function listBookIndexStatus(): Promise<BookIndexStatus[]> {
  if (!isDesktopApp()) return [];
  const db = await getDatabase();
  const rows = await db.select<StatusRow>(
    "SELECT book_id, embedding_status, phase1_done FROM mm_book_status",
  );
  return rows.map((row) => ({
    bookId: row.book_id,
    embeddingStatus: row.embedding_status ?? "pending",
    chunked: row.phase1_done !== 0,
  }));
}
