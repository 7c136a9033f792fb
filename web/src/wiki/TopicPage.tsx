// A knowledge-base page: a question's topic page, or any other page of the folder.
import type { Ref } from "react";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import type { PageNavigationHandle, TopicImportEvent } from "./types";
import { WikiPageView } from "./WikiPageView";

export interface TopicPageProps {
  rel: string;
  onBack(): void;
  onOpenTopicsRoot(): void;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
  onImport(folderId?: string): void;
  importEvent?: TopicImportEvent;
  onImportConsumed(id: number): void;
  navigationRef?: Ref<PageNavigationHandle>;
}

export function TopicPage({ rel, onBack, onOpenTopicsRoot, onOpenPage }: TopicPageProps) {
  return (
    <div className="flex h-full flex-col">
      <BackBreadcrumb
        className="px-6 py-3"
        items={[{ label: "主题", onClick: onOpenTopicsRoot }, { label: rel }]}
        onBack={onBack}
      />
      <WikiPageView rel={rel} onOpenPage={onOpenPage} />
    </div>
  );
}
