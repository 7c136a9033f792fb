// The title rule every import uses: one line, at most 120 characters.
const MAX_TITLE = 120;

export function normalizeTitle(text: string | null | undefined): string {
  const firstLine = (text ?? "").split(/\r?\n|\r/, 1)[0].trim();
  if (!firstLine) return "未知书名";
  if (firstLine.length <= MAX_TITLE) return firstLine;
  // Cut by UTF-16 length, never between the halves of a surrogate pair.
  let end = MAX_TITLE;
  const last = firstLine.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return firstLine.slice(0, end).trim() + "…";
}
