// Book covers are stored as data: URLs of some tens of KB. Lists of books leave them in the
// database; a card asks for its cover when it shows, the asks of one render going out as one
// query. Each cover is turned into a blob: URL once per book, so a card that scrolls back
// into view (or a refreshed list) points at the image the page already decoded.
import { useEffect, useReducer } from "react";
import { getCovers } from "./library-repository";
import type { LibraryBook } from "./types";

const covers = new Map<string, { data: string; url: string }>();
// Books asked for whose cover turned out to be gone.
const missing = new Set<string>();
const listeners = new Map<string, Set<() => void>>();
const wanted = new Set<string>();
let scheduled = false;

function blobOf(data: string): Blob | null {
  const match = /^data:([^;,]*)(;base64)?,/.exec(data);
  if (!match || !match[2]) return null;
  try {
    const text = atob(data.slice(match[0].length));
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return new Blob([bytes], { type: match[1] || "application/octet-stream" });
  } catch {
    return null;
  }
}

// The address to show the book's cover from: a blob: URL made once for this cover, or the
// stored text itself when it is not base64 data.
export function coverUrl(bookId: string, data: string): string {
  const known = covers.get(bookId);
  if (known?.data === data) return known.url;
  if (known) URL.revokeObjectURL(known.url);
  const blob = blobOf(data);
  if (!blob) {
    covers.delete(bookId);
    return data;
  }
  const url = URL.createObjectURL(blob);
  covers.set(bookId, { data, url });
  return url;
}

async function fetchWanted(): Promise<void> {
  scheduled = false;
  const ids = [...wanted];
  wanted.clear();
  try {
    const found = await getCovers(ids);
    for (const id of ids) {
      const data = found.get(id);
      if (data === undefined) missing.add(id);
      else coverUrl(id, data);
    }
  } catch (e) {
    // Without its cover a card shows its title face; the next showing asks again.
    console.error("[covers] 封面读取失败:", e);
  }
  for (const id of ids) listeners.get(id)?.forEach((notify) => notify());
}

function ask(bookId: string, notify: () => void): () => void {
  let set = listeners.get(bookId);
  if (!set) listeners.set(bookId, (set = new Set()));
  set.add(notify);
  if (!covers.has(bookId) && !missing.has(bookId)) {
    wanted.add(bookId);
    if (!scheduled) {
      scheduled = true;
      queueMicrotask(() => void fetchWanted());
    }
  }
  return () => {
    set.delete(notify);
    if (set.size === 0) listeners.delete(bookId);
  };
}

// The address of the book's cover, once known; undefined for a book without one (and
// while a stored cover is being read).
export function useCover(book: LibraryBook): string | undefined {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const lazy = !book.coverData && book.hasCover === true;
  useEffect(() => (lazy ? ask(book.id, redraw) : undefined), [lazy, book.id]);
  if (book.coverData) return coverUrl(book.id, book.coverData);
  return lazy ? covers.get(book.id)?.url : undefined;
}

// Lets go of the covers of books no longer on the shelf.
export function keepCovers(bookIds: ReadonlySet<string>): void {
  for (const [id, cover] of covers) {
    if (bookIds.has(id)) continue;
    URL.revokeObjectURL(cover.url);
    covers.delete(id);
  }
  for (const id of missing) if (!bookIds.has(id)) missing.delete(id);
}
