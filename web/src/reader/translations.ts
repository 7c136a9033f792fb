// Saved selections and translations: rows of `translations`, which go with their book.
// Outside the desktop shell reads give an empty list and writes store nothing.
import { getDatabase } from "@/database";
import { isDesktopApp } from "@/lib/shell";

export type HighlightType = "word" | "sentence";

export interface Translation {
  id: string;
  bookId: string;
  sourceText: string;
  // Empty for a plain highlight.
  targetText: string;
  contextSentence?: string;
  cfiPosition?: string;
  highlightType: HighlightType;
  provider: string;
  createdAt: number;
  isFlashcard: boolean;
}

export type TranslationInput = Omit<Translation, "id" | "provider" | "createdAt">;

interface TranslationRow {
  id: string;
  book_id: string;
  source_text: string;
  target_text: string;
  context_sentence: string | null;
  cfi_position: string | null;
  highlight_type: string;
  provider: string | null;
  created_at: number;
  is_flashcard: number;
}

const PROVIDER = "deepseek";

export function toTranslation(row: TranslationRow): Translation {
  const t: Translation = {
    id: row.id,
    bookId: row.book_id,
    sourceText: row.source_text,
    targetText: row.target_text,
    highlightType: row.highlight_type as HighlightType,
    provider: row.provider ?? "",
    createdAt: row.created_at,
    isFlashcard: row.is_flashcard === 1,
  };
  if (row.context_sentence !== null) t.contextSentence = row.context_sentence;
  if (row.cfi_position !== null) t.cfiPosition = row.cfi_position;
  return t;
}

export async function insertTranslation(input: TranslationInput): Promise<Translation> {
  const record: Translation = {
    ...input,
    id: crypto.randomUUID(),
    provider: PROVIDER,
    createdAt: Date.now(),
  };
  if (!isDesktopApp()) return record;
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO translations (id, book_id, source_text, target_text, context_sentence, cfi_position, " +
      "highlight_type, provider, created_at, is_flashcard) VALUES (?, ?, ?, ?, ?, ?, ?, 'deepseek', ?, ?)",
    [
      record.id,
      record.bookId,
      record.sourceText,
      record.targetText,
      record.contextSentence ?? null,
      record.cfiPosition ?? null,
      record.highlightType,
      record.createdAt,
      record.isFlashcard ? 1 : 0,
    ],
  );
  return record;
}

// The book's rows, newest first.
export async function listBookTranslations(bookId: string): Promise<Translation[]> {
  if (!isDesktopApp()) return [];
  const db = await getDatabase();
  const rows = await db.select<TranslationRow>(
    "SELECT * FROM translations WHERE book_id = ? ORDER BY created_at DESC",
    [bookId],
  );
  return rows.map(toTranslation);
}

export async function deleteTranslation(id: string): Promise<void> {
  if (!isDesktopApp()) return;
  const db = await getDatabase();
  await db.execute("DELETE FROM translations WHERE id = ?", [id]);
}
