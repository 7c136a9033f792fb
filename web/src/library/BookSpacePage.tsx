// A book's space: the book with its knowledge-base pages.
import { useImperativeHandle, type Ref } from "react";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { PendingFeature } from "@/components/PendingFeature";
import type { PageNavigationHandle } from "@/wiki/types";

export interface BookSpacePageProps {
  bookId: string;
  selectedRel?: string | null;
  onSelectPage(rel: string | null): void;
  onBack(): void;
  onOpenBook(bookId: string): void;
  onOpenPage(rel: string): void;
  navigationRef: Ref<PageNavigationHandle>;
}

export function BookSpacePage({ onBack, navigationRef }: BookSpacePageProps) {
  // Nothing here holds edits yet, so leaving never has to wait for a save.
  useImperativeHandle(navigationRef, () => ({ flush: async () => true }), []);
  return (
    <div className="flex h-full flex-col">
      <BackBreadcrumb className="px-6 py-3" items={[{ label: "资料库", onClick: onBack }, { label: "资料空间" }]} onBack={onBack} />
      <PendingFeature title="资料空间">资料空间将在后续版本中提供。</PendingFeature>
    </div>
  );
}
