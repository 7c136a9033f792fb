// Reading positions as stored in `reading_progress.cfi_position`: an EPUB CFI, "page:N" for
// a PDF page (1-based) or "para:N" for an article paragraph (0-based).

export type ReaderPosition =
  | { type: "cfi"; cfi: string }
  | { type: "page"; page: number }
  | { type: "para"; para: number }
  | { type: "unknown" };

// Like parseInt in base 10: leading white space and one sign, then digits up to the first
// other character.
const LEADING_INTEGER = /^\s*([+-]?\d+)/;

function leadingInteger(text: string): number | null {
  const match = LEADING_INTEGER.exec(text);
  return match ? Number.parseInt(match[1]!, 10) : null;
}

export function parsePosition(text: string | null | undefined): ReaderPosition {
  if (!text) return { type: "unknown" };
  if (text.startsWith("page:")) {
    const page = leadingInteger(text.slice(5));
    return page === null ? { type: "unknown" } : { type: "page", page };
  }
  if (text.startsWith("para:")) {
    const para = leadingInteger(text.slice(5));
    return para === null ? { type: "unknown" } : { type: "para", para };
  }
  if (text.startsWith("epubcfi(")) return { type: "cfi", cfi: text };
  return { type: "unknown" };
}

export const formatPagePosition = (page: number): string => `page:${page}`;
export const formatParaPosition = (para: number): string => `para:${para}`;
