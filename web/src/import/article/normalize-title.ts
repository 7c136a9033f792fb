// The title rule every import uses: one line, at most 120 characters.
import { firstUnits } from "@/lib/utf16";

const MAX_TITLE = 120;

export function normalizeTitle(text: string | null | undefined): string {
  const [line = ""] = (text ?? "").split(/\r?\n|\r/, 1);
  const firstLine = line.trim();
  if (!firstLine) return "未知书名";
  if (firstLine.length <= MAX_TITLE) return firstLine;
  return firstUnits(firstLine, MAX_TITLE).trim() + "…";
}
