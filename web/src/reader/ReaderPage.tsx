// The reader of one book, below the reader header.
import { PendingFeature } from "@/components/PendingFeature";

export interface ReaderPageProps {
  bookId: string;
  onBack(): void;
  onOpenPage(rel: string): void;
}

export function ReaderPage(_props: ReaderPageProps) {
  return <PendingFeature title="阅读">阅读器将在后续版本中提供。</PendingFeature>;
}
