// What the article view shows for a book: its stored text or the given html, sanitised again
// on every show (rows stored by older versions are outside input as much as a fresh page).
import { useEffect, useMemo, useState } from "react";
import { sanitizeHtml } from "@/import/article/sanitize";
import { getContentRawText } from "@/library/library-repository";
import type { LibraryBook } from "@/library/types";
import { textToArticleHtml } from "./article-html";
import { TextParagraphs } from "./text-paragraphs";

// Plain texts at least this long are drawn around what is in view only.
const LONG_TEXT_UNITS = 100_000;

// What the view shows: sanitised HTML, or the paragraphs of a long plain text (which React
// escapes as it draws them, so the text's own markup never becomes elements).
export type Shown = { html: string } | { paragraphs: TextParagraphs };

export interface Loaded {
  // What is shown, and the stored text it was made from (empty for given html).
  content: Shown;
  stored: string;
}

// Stored text holding a "<" is HTML, except a text file's: there "a < b" or "<https://…>"
// start no markup (read as HTML, they lost their text and every line break).
function articleContent(text: string, plain: boolean): Shown {
  if (!plain && text.includes("<")) return { html: sanitizeHtml(text) };
  if (text.length < LONG_TEXT_UNITS) return { html: sanitizeHtml(textToArticleHtml(text)) };
  return { paragraphs: new TextParagraphs(text) };
}

// An imported text file (a web address ending in ".txt" was fetched as a page).
function isTextFile(book: LibraryBook): boolean {
  return /\.txt$/i.test(book.filePath) && !/^https?:\/\//i.test(book.filePath);
}

// The content for a book, source address and given html; null while it loads.
export function useArticleContent(book: LibraryBook, html: string | undefined): Loaded | null {
  const key = `${book.id}\n${book.sourceUrl ?? ""}\n${html ?? ""}`;
  const [loaded, setLoaded] = useState<({ key: string } & Loaded) | null>(null);
  const bookId = book.id;
  const plain = isTextFile(book);
  useEffect(() => {
    if (html !== undefined) return;
    let current = true;
    getContentRawText(bookId).then(
      (text) => current && setLoaded({ key, content: articleContent(text, plain), stored: text }),
      () => current && setLoaded({ key, content: { html: "" }, stored: "" }),
    );
    return () => {
      current = false;
    };
  }, [key, bookId, html, plain]);
  const given = useMemo(
    () => (html === undefined ? null : { content: articleContent(html, false), stored: "" }),
    [html],
  );
  if (given !== null) return given;
  return loaded?.key === key ? loaded : null;
}
