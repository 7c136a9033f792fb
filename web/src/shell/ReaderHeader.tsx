// The strip above the reader: the trail back to the library, and the slot into which the
// reader views render their own buttons. It folds away while reading immersively.
import { useCallback } from "react";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { booksStore } from "@/library/books-store";
import { readerChromeStore } from "@/reader/reader-chrome-store";

export interface ReaderHeaderProps {
  scene: "reader";
  bookId: string;
  onBack(): void;
  onOpenLibraryRoot(): void;
}

export function ReaderHeader({ scene, bookId, onBack, onOpenLibraryRoot }: ReaderHeaderProps) {
  const title = useStore(booksStore, (s) => s.books.find((b) => b.id === bookId)?.title);
  const immersive = useStore(readerChromeStore, (s) => s.immersive);
  // Registered for exactly as long as the slot element exists.
  const actionsSlot = useCallback((element: HTMLDivElement | null) => {
    readerChromeStore.getState().setActionsSlot(element);
  }, []);
  return (
    <div
      data-slot="reader-header"
      data-scene={scene}
      className={cn(
        "flex h-11 shrink-0 items-center gap-2 border-b border-border/50 pr-3 pl-6 transition-all duration-300 ease-in-out select-none",
        immersive && "pointer-events-none h-0 overflow-hidden opacity-0",
      )}
    >
      <BackBreadcrumb
        className="min-w-0 flex-1"
        items={[{ label: "资料库", onClick: onOpenLibraryRoot }, { label: title ?? "阅读" }]}
        onBack={onBack}
      />
      <div ref={actionsSlot} className="flex shrink-0 items-center gap-2" />
    </div>
  );
}
