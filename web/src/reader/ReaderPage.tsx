// The reader of one book, below the reader header.
import { ReaderView } from "./ReaderView";

export interface ReaderPageProps {
  bookId: string;
  onBack(): void;
  onOpenPage(rel: string): void;
}

// The shell keys this page by book id, so every book gets a fresh view and controller.
export function ReaderPage({ bookId, onBack }: ReaderPageProps) {
  return <ReaderView bookId={bookId} shell={{ onClose: onBack }} />;
}
