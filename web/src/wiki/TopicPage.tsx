// A knowledge-base page: a question's topic page, or any other page of the folder, with its
// local relation graph beside it.
import type { Ref } from "react";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { PageMapAside } from "./map/PageMapAside";
import type { BookLookup } from "./map/use-graph-source";
import { pageTitleOf } from "./page/page-type";
import type { PageNavigationHandle, TopicImportEvent } from "./types";
import { useWikiIndex } from "./use-wiki-index";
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
  lookupBooks: BookLookup;
}

export function TopicPage({
  rel,
  onBack,
  onOpenTopicsRoot,
  onOpenPage,
  onOpenBook,
  lookupBooks,
}: TopicPageProps) {
  const { index } = useWikiIndex();
  const title = index.byRel.get(rel)?.title ?? pageTitleOf(rel);
  return (
    <div className="flex h-full flex-col">
      <BackBreadcrumb
        className="px-6 py-3"
        items={[{ label: "主题", onClick: onOpenTopicsRoot }, { label: title }]}
        onBack={onBack}
      />
      <div className="flex min-h-0 flex-1 gap-6 overflow-auto px-6 pb-6">
        <div className="flex min-w-0 flex-1 flex-col">
          <WikiPageView rel={rel} onOpenPage={onOpenPage} />
        </div>
        <aside className="w-[400px] shrink-0">
          <PageMapAside
            rel={rel}
            lookupBooks={lookupBooks}
            onOpenPage={onOpenPage}
            onOpenBook={onOpenBook}
          />
        </aside>
      </div>
    </div>
  );
}
