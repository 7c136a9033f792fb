// The reader of one book, below the reader header.
import { booksStore } from "@/library/books-store";
import { useStore } from "@/lib/store";
import { ReaderView } from "./ReaderView";
import { TranscriptView } from "./TranscriptView";

export interface ReaderPageProps {
  bookId: string;
  onBack(): void;
  onOpenPage(rel: string): void;
}

// The shell keys this page by book id, so every book gets a fresh view and controller.
// A transcript has its player and its own chrome; every other book the reader layouts.
export function ReaderPage({ bookId, onBack }: ReaderPageProps) {
  const transcript = useStore(
    booksStore,
    (s) => s.books.find((b) => b.id === bookId)?.format === "transcript",
  );
  if (transcript) return <TranscriptView bookId={bookId} />;
  return <ReaderView bookId={bookId} shell={{ onClose: onBack }} />;
}
