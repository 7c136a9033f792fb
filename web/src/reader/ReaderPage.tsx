// The reader of one book, below the reader header, with the knowledge made from the book
// beside it.
import { booksStore } from "@/library/books-store";
import { useStore } from "@/lib/store";
import { RelatedKnowledgePanel } from "@/wiki/RelatedKnowledgePanel";
import { readerChromeStore } from "./reader-chrome-store";
import { ReaderView } from "./ReaderView";
import { TranscriptView } from "./TranscriptView";

export interface ReaderPageProps {
  bookId: string;
  onBack(): void;
  onOpenPage(rel: string): void;
}

// The shell keys this page by book id, so every book gets a fresh view and controller.
// A transcript has its player and its own chrome; every other book the reader layouts.
// Immersive reading hides the knowledge panel.
export function ReaderPage({ bookId, onBack, onOpenPage }: ReaderPageProps) {
  const transcript = useStore(
    booksStore,
    (s) => s.books.find((b) => b.id === bookId)?.format === "transcript",
  );
  const immersive = useStore(readerChromeStore, (s) => s.immersive);
  return (
    <div className="relative flex h-full min-h-0">
      <div className="h-full min-w-0 flex-1">
        {transcript ? (
          <TranscriptView bookId={bookId} />
        ) : (
          <ReaderView bookId={bookId} shell={{ onClose: onBack }} />
        )}
      </div>
      {!immersive && <RelatedKnowledgePanel bookId={bookId} onOpenPage={onOpenPage} />}
    </div>
  );
}
