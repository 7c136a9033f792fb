// A feed entry into the library, through the import pipeline, and its full text fetched when
// the feed gave none.
import { importBook } from "@/import/import-book";
import type { ImportSource } from "@/import/types";
import { booksStore } from "@/library/books-store";
import { findBookBySourceUrl } from "@/library/library-repository";
import { webAddress } from "./routing";
import type { FeedItem, FeedRecord } from "./types";

// The entry's link when it is an absolute web address. Anything else a feed puts there (a
// relative or local path, another scheme) is no link: it must never reach the import as a
// path, where it would name a local file.
export function itemLink(item: Pick<FeedItem, "link">): string | null {
  return item.link ? webAddress(item.link) : null;
}

// What the library knows the entry by: its link, else an address made of the feed's.
export function itemAddress(item: FeedItem, feed: FeedRecord): string {
  return itemLink(item) ?? `${feed.url}#${encodeURIComponent(item.guid)}`;
}

// With content the entry is imported as a captured page; without, its link is imported;
// with neither there is nothing to import.
export function itemImportSource(item: FeedItem, feed: FeedRecord): ImportSource | null {
  const address = itemAddress(item, feed);
  if (item.contentHtml) {
    return {
      type: "extension",
      path: address,
      extensionPayload: {
        url: address,
        title: item.title,
        html: item.contentHtml,
        siteName: feed.title,
        ...(item.publishedAt !== null ? { capturedAt: item.publishedAt } : {}),
      },
    };
  }
  const link = itemLink(item);
  return link ? { type: "path", path: link } : null;
}

export async function saveItemToLibrary(
  item: FeedItem,
  feed: FeedRecord,
): Promise<{ bookId: string }> {
  const source = itemImportSource(item, feed);
  if (!source) throw new Error("这条没有正文也没有原文链接，收不进资料库");
  try {
    const book = await importBook(source, undefined, undefined, undefined, { feedId: feed.id });
    // A podcast episode becomes a transcript book, transcribed like every other import.
    if (book.format === "transcript") void booksStore.getState().runTranscription(book);
    return { bookId: book.id };
  } catch (e) {
    if (e instanceof Error && e.message === "DUPLICATE") {
      const existing = await findBookBySourceUrl(itemAddress(item, feed));
      if (existing) return { bookId: existing.id };
    }
    throw e;
  }
}

// The page's article text, or null when there is none or it cannot be had.
export async function fetchFullText(link: string): Promise<string | null> {
  try {
    const { ArticleParser } = await import("@/import/article/article-parser");
    const parsed = await new ArticleParser().quickParse({ type: "path", path: link });
    return parsed.rawText?.trim() || null;
  } catch {
    return null;
  }
}
