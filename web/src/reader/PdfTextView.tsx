// The stored text of a book whose own file has no reader view, as plain paragraphs.
import { useEffect, useState } from "react";
import type { LibraryBook } from "@/library/types";
import { getContentRawText } from "@/library/library-repository";
import { logFailure } from "@/lib/log-failure";

// Paragraphs are separated by blank lines; single line breaks stay inside a paragraph.
export function splitParagraphs(text: string): string[] {
  return text
    .split(/(?:\r?\n){2,}/)
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

export function PdfTextView({ book }: { book: LibraryBook }) {
  const [loaded, setLoaded] = useState<{ id: string; paragraphs: string[] } | null>(null);
  useEffect(() => {
    let current = true;
    // Unreadable stored text is logged and shown as no paragraphs.
    void getContentRawText(book.id)
      .catch((e: unknown) => {
        logFailure("[reader]", "reading the stored text")(e);
        return "";
      })
      .then((text) => {
        if (current) setLoaded({ id: book.id, paragraphs: splitParagraphs(text) });
      });
    return () => {
      current = false;
    };
  }, [book.id]);
  const paragraphs = loaded?.id === book.id ? loaded.paragraphs : null;

  return (
    <div className="h-full overflow-y-auto" style={{ background: "#ffffff", color: "#1a1a1a" }}>
      <article className="mx-auto max-w-[720px] px-6 py-10">
        <header className="mb-8">
          <p className="text-xs font-medium tracking-wider text-muted-foreground uppercase">
            {book.format === "pdf" ? "PDF" : "Article"}
          </p>
          <h1 className="mt-1 text-2xl font-semibold">{book.title}</h1>
          {book.author && <p className="mt-1 text-sm text-muted-foreground">{book.author}</p>}
        </header>
        {paragraphs === null ? (
          <p className="text-sm text-muted-foreground">正在加载正文…</p>
        ) : paragraphs.length === 0 ? (
          <div className="text-sm text-muted-foreground">
            <p>暂无可显示正文</p>
            <p className="mt-2">
              如果这是刚导入的 PDF，后台解析可能还在写入正文；扫描版 PDF 会在脑图面板显示解析错误。
            </p>
          </div>
        ) : (
          paragraphs.map((p, i) => (
            <p key={i} className="mb-4 text-[17px] leading-8 whitespace-pre-wrap">
              {p}
            </p>
          ))
        )}
      </article>
    </div>
  );
}
