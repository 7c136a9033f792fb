// A book's stored raw text: article HTML or the text of an imported text file.
import { getDatabase } from "@/database";
import { isDesktopApp } from "@/lib/shell";

// The stored text, or "" when the book has none (and outside the desktop shell).
export async function getContentRawText(bookId: string): Promise<string> {
  if (!isDesktopApp()) return "";
  const db = await getDatabase();
  const rows = await db.select<{ raw_text: string | null }>(
    "SELECT raw_text FROM content_raw WHERE book_id = ?",
    [bookId],
  );
  return rows[0]?.raw_text ?? "";
}
