// Which table-of-contents entry the reader is in. A location names the book section shown
// (no fragment); an entry may add a fragment or name the same file under another prefix.
import type { TocEntry } from "@/library/types";

const withoutFragment = (href: string) => href.split("#")[0];

// Equal hrefs match; otherwise the paths without fragment match when one ends with the other
// at a "/" boundary ("Text/ch1.xhtml" and "OEBPS/Text/ch1.xhtml").
export function tocHrefMatches(entryHref: string, locationHref: string): boolean {
  if (entryHref === locationHref) return true;
  const a = withoutFragment(entryHref);
  const b = withoutFragment(locationHref);
  if (!a || !b) return false;
  if (a === b) return true;
  const [longer, shorter] = a.length > b.length ? [a, b] : [b, a];
  return longer.endsWith(`/${shorter}`);
}

// Depth-first, an entry before its subitems; the first match wins.
function findActive(toc: readonly TocEntry[] | undefined, locationHref: string): TocEntry | null {
  for (const entry of toc ?? []) {
    if (tocHrefMatches(entry.href, locationHref)) return entry;
    const inner = findActive(entry.subitems, locationHref);
    if (inner) return inner;
  }
  return null;
}

export const findActiveTocHref = (
  toc: readonly TocEntry[] | undefined,
  locationHref: string,
): string | null => findActive(toc, locationHref)?.href ?? null;

export const findActiveTocLabel = (
  toc: readonly TocEntry[] | undefined,
  locationHref: string,
): string => findActive(toc, locationHref)?.label ?? "";
