// The shelf's order and the small texts its cards derive from a book.
import type { LibraryBook } from "./types";

export type ShelfSort = "newest" | "oldest";

export const SHELF_SORT_LABELS: Record<ShelfSort, string> = {
  newest: "最新添加",
  oldest: "最早添加",
};

// A sorted copy; books added at the same moment keep their order from the store.
export function sortShelf(books: readonly LibraryBook[], sort: ShelfSort): LibraryBook[] {
  const sign = sort === "newest" ? -1 : 1;
  return books.slice().sort((a, b) => sign * (a.createdAt - b.createdAt));
}

export const shelfTitle = (book: LibraryBook): string => book.title || "未命名资料";

// The host of the book's web address without a leading "www." label, or null.
export function sourceHost(sourceUrl: string | undefined): string | null {
  if (!sourceUrl) return null;
  try {
    const host = new URL(sourceUrl).hostname;
    return host ? host.replace(/^www\./i, "") : null;
  } catch {
    return null;
  }
}
