import { errorText } from "@/lib/error-text";

// Two imports of one path that both passed the duplicate check: the second INSERT meets
// the UNIQUE index on books.file_path, which is the same refusal as the check's.
export function isDuplicateFailure(error: unknown): boolean {
  const text = errorText(error);
  return /UNIQUE constraint failed: books\.file_path/i.test(text);
}
