// An output document of the folder "输出".
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { PendingFeature } from "@/components/PendingFeature";

export interface OutputDocumentPageProps {
  rel: string;
  onBack(): void;
  onRenamed(rel: string): void;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
  onBrowse(): void;
}

export function OutputDocumentPage({ rel, onBack }: OutputDocumentPageProps) {
  return (
    <div className="flex h-full flex-col">
      <BackBreadcrumb className="px-6 py-3" items={[{ label: rel }]} onBack={onBack} />
      <PendingFeature title="输出文档">输出文档将在后续版本中提供。</PendingFeature>
    </div>
  );
}
