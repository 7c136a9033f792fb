// browse_library: the library read at three levels, the topics, one topic's books, and one
// book's text page by page. Every call reads the library afresh; the caller keeps the paging
// state (offset, next_offset).
import { isHighSurrogate, isLowSurrogate } from "@/lib/utf16";
import type { LibraryBook } from "@/library/types";
import {
  McpToolError,
  clampMaxChars,
  clampOffset,
  optionalStringArg,
  type McpToolDeps,
  type ToolArgs,
} from "./tool-kit";

export const DEFAULT_PAGE_CHARS = 20_000;
export const MAX_PAGE_CHARS = 50_000;
export const UNCATEGORIZED_ID = "uncategorized";
const UNCATEGORIZED_NAME = "未归类";

const STATUS_READY = "正常";
const STATUS_TRANSCRIBING = "转写中";
const STATUS_NO_TEXT = "无可读原文";

export interface ToolBookSummary {
  book_id: string;
  title: string;
  author?: string;
  type: LibraryBook["format"];
  source_url?: string;
  imported_at?: string;
  status: string;
}

export function toolBookStatus(book: LibraryBook): string {
  return book.format === "transcript" && book.transcriptReady !== true
    ? STATUS_TRANSCRIBING
    : STATUS_READY;
}

export function toolBookSummary(book: LibraryBook): ToolBookSummary {
  // A time beyond what a date can hold is left out rather than failing the whole list.
  const imported =
    Number.isFinite(book.createdAt) &&
    book.createdAt !== 0 &&
    !Number.isNaN(new Date(book.createdAt).getTime());
  return {
    book_id: book.id,
    title: book.title,
    ...(book.author ? { author: book.author } : {}),
    type: book.format,
    ...(book.sourceUrl ? { source_url: book.sourceUrl } : {}),
    ...(imported ? { imported_at: new Date(book.createdAt).toISOString() } : {}),
    status: toolBookStatus(book),
  };
}

// The readable text of stored article HTML or plain text, with paragraphs as blank lines.
export function htmlToPlainText(text: string): string {
  if (!text.trimStart().startsWith("<")) return text.trim();
  return text
    .replace(/<(script|style)\b[^>]*>[\s\S]*?<\/\1\s*>/gi, "")
    .replace(/<\/(p|div|h[1-6]|li|tr|blockquote)\s*>/gi, "\n\n")
    .replace(/<br\s*\/?>/gi, "\n")
    .replace(/<[^>]*>/g, "")
    .replace(/&nbsp;/g, " ")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, "&")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

// The page of at most `size` UTF-16 units from `start`, never splitting a surrogate pair:
// a page that would end inside one ends a unit earlier, unless that left it empty, when it
// takes the whole pair; a start inside one moves back to the pair's first unit.
export function pageBounds(text: string, start: number, size: number): [number, number] {
  let from = start;
  if (
    from > 0 &&
    from < text.length &&
    isLowSurrogate(text.charCodeAt(from)) &&
    isHighSurrogate(text.charCodeAt(from - 1))
  )
    from -= 1;
  let end = Math.min(text.length, from + size);
  if (
    end < text.length &&
    isHighSurrogate(text.charCodeAt(end - 1)) &&
    isLowSurrogate(text.charCodeAt(end))
  )
    end += end - 1 > from ? -1 : 1;
  return [from, end];
}

function unknownBook(id: string): McpToolError {
  return new McpToolError(
    `没有 id 为「${id}」的书。先不带参数调一次 browse_library 看主题总览、再传 topic_id 列书单，然后原样抄那里的 book_id。`,
  );
}

function unknownTopic(id: string): McpToolError {
  return new McpToolError(
    `没有 id 为「${id}」的主题。先不带参数调一次 browse_library 看主题总览，再原样抄 topic_id（未归类的书传 "uncategorized"）。`,
  );
}

async function browseBookText(
  bookId: string,
  args: ToolArgs,
  books: LibraryBook[],
  deps: McpToolDeps,
): Promise<Record<string, unknown>> {
  const book = books.find((b) => b.id === bookId);
  if (!book) throw unknownBook(bookId);
  const summary = toolBookSummary(book);
  if (summary.status === STATUS_TRANSCRIBING)
    return {
      ...summary,
      note: "这本还在转写中，现在读不到正文。如实告诉用户等转写完成后再查，不要编内容。",
    };
  const text = htmlToPlainText(await deps.getBookRawText(bookId));
  if (!text)
    return {
      ...summary,
      status: STATUS_NO_TEXT,
      note: "这本书没有存成可直接读取的纯文本（EPUB 这类要在 app 内阅读），本工具读不到它的正文。",
    };
  const rawSize = args.max_chars ?? args.maxChars;
  const size = clampMaxChars(rawSize, DEFAULT_PAGE_CHARS, MAX_PAGE_CHARS);
  const [start, end] = pageBounds(text, clampOffset(args.offset, 0, text.length), size);
  const more = end < text.length;
  return {
    ...summary,
    total_chars: text.length,
    offset: start,
    returned_chars: end - start,
    has_more: more,
    ...(more ? { next_offset: end } : {}),
    text: text.slice(start, end),
    ...(more ? { note: `正文还没读完，接着读就把 offset 传成 ${end} 再调一次。` } : {}),
  };
}

const newestFirst = (a: LibraryBook, b: LibraryBook) => (b.createdAt || 0) - (a.createdAt || 0);

export async function browseLibrary(
  args: ToolArgs,
  deps: McpToolDeps,
): Promise<Record<string, unknown>> {
  const bookId = optionalStringArg(args, "book_id", "bookId");
  const topicId = optionalStringArg(args, "topic_id", "topicId");
  const books = await deps.listBooks();
  if (bookId) return browseBookText(bookId, args, books, deps);

  const topics = await deps.listTopics();
  if (topicId) {
    let name = UNCATEGORIZED_NAME;
    let selection: LibraryBook[];
    if (topicId === UNCATEGORIZED_ID) {
      selection = books.filter((b) => !b.topicId);
    } else {
      const topic = topics.find((t) => t.id === topicId);
      if (!topic) throw unknownTopic(topicId);
      name = topic.name;
      selection = books.filter((b) => b.topicId === topicId);
    }
    selection.sort(newestFirst);
    return {
      topic_id: topicId,
      topic_name: name,
      book_count: selection.length,
      books: selection.map(toolBookSummary),
      note: "要读某一本的正文，把它的 book_id 传给 browse_library。",
    };
  }

  const counts = new Map<string, number>();
  for (const b of books) if (b.topicId) counts.set(b.topicId, (counts.get(b.topicId) ?? 0) + 1);
  return {
    total_books: books.length,
    topics: topics.map((t) => ({ topic_id: t.id, name: t.name, books: counts.get(t.id) ?? 0 })),
    uncategorized: {
      topic_id: UNCATEGORIZED_ID,
      name: UNCATEGORIZED_NAME,
      books: books.filter((b) => !b.topicId).length,
    },
    note: "传 topic_id 列该主题下的书，再传 book_id 读那本书的原文。",
  };
}
