// Whether a title says nothing about the book (a scanner's or camera's file name), which
// grades a scanned PDF at import. No database: a leaf the import pipeline uses.

const LOW_INFO_PREFIXES = [
  "扫描件",
  "文档",
  "未命名",
  "scan",
  "untitled",
  "document",
  "img",
  "doc",
];

// Digits, '-', '_', '.', white space and the date characters 年, 月, 日.
const ONLY_NUMBERING = /^[\d\-_.\s年月日]*$/;

export function isLowInfoTitle(title: string): boolean {
  const trimmed = title.trim();
  if (Array.from(trimmed).length < 4) return true;
  if (ONLY_NUMBERING.test(trimmed)) return true;
  const lower = trimmed.toLowerCase();
  return LOW_INFO_PREFIXES.some((p) => lower.startsWith(p));
}
