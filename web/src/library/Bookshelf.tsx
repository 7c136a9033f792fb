// The shelf section of the library tab: its header, and the books as a grid of cards. Only
// the rows in view (and a few around them) are drawn, so a shelf of thousands of books
// costs what a screenful does.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { ChevronDown } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { keepRectWhileHidden } from "@/lib/virtual-rect";
import { useWikiIndex } from "@/wiki/use-wiki-index";
import { wikiIndexStore } from "@/wiki/wiki-index-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { BookCard } from "./BookCard";
import { booksStore } from "./books-store";
import { keepCovers } from "./cover-urls";
import { RemoveBookDialog } from "./RemoveBookDialog";
import { SHELF_SORT_LABELS, sortShelf, type ShelfSort } from "./shelf";
import type { LibraryBook } from "./types";

export interface BookshelfProps {
  onOpenBookSpace(bookId: string): void;
  onOpenBook(bookId: string): void;
  onOpenWikiPage(rel: string): void;
  onImport(): void;
  // False while another tab is on show; each showing reads the books again.
  shown?: boolean;
}

const NO_SOURCES = new Map<string, string>();

// A card is 144 px wide with 16 px between cards, 192 px high with 24 px between rows.
const CARD_PITCH = 160;
const CARD_GAP = 16;
const ROW_PITCH = 216;
const MAX_COLUMNS = 5;

// Five columns where five cards fit with 16 px between them (n columns need 160 × n − 16
// px), fewer where they would overlap.
export function shelfColumns(width: number): number {
  return Math.max(1, Math.min(MAX_COLUMNS, Math.floor((width + CARD_GAP) / CARD_PITCH)));
}

// The list's width and where it starts in the scrolled content, followed as the window
// changes. Zero until the list is there.
function useListBox(list: HTMLElement | null): { width: number; top: number } {
  const [box, setBox] = useState({ width: 0, top: 0 });
  useLayoutEffect(() => {
    if (!list) return;
    // Hidden (another tab is on show), the list measures nothing: it keeps its box, so
    // showing it again draws the same rows.
    const measure = () =>
      setBox((old) =>
        list.clientWidth === 0 || (old.width === list.clientWidth && old.top === list.offsetTop)
          ? old
          : { width: list.clientWidth, top: list.offsetTop },
      );
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(list);
    return () => observer.disconnect();
  }, [list]);
  return box;
}

// The book-to-source map of the index, when the index belongs to the chosen folder.
function useSourcePages(): Map<string, string> {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const { index } = useWikiIndex();
  const indexedRoot = useStore(wikiIndexStore, (s) => s.indexedRoot);
  return root !== null && indexedRoot === root ? index.bookIdToSource : NO_SOURCES;
}

export function Bookshelf({
  onOpenBookSpace,
  onOpenBook,
  onOpenWikiPage,
  onImport,
  shown = true,
}: BookshelfProps) {
  const books = useStore(booksStore, (s) => s.books);
  const error = useStore(booksStore, (s) => s.error);
  const loading = useStore(booksStore, (s) => s.loading);
  const [sort, setSort] = useState<ShelfSort>("newest");
  const [removing, setRemoving] = useState<LibraryBook | null>(null);
  const sources = useSourcePages();
  const shelf = useMemo(() => sortShelf(books, sort), [books, sort]);
  const scrollRef = useRef<HTMLElement>(null);
  const [list, setList] = useState<HTMLUListElement | null>(null);
  const box = useListBox(list);
  const columns = shelfColumns(box.width);
  const rows = Math.ceil(shelf.length / columns);
  // eslint-disable-next-line react-hooks/incompatible-library -- only this component reads the virtualizer; no memoised child gets its functions
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_PITCH,
    overscan: 2,
    scrollMargin: box.top,
    observeElementRect: keepRectWhileHidden,
  });

  // Each showing reads the books again (the list on show stays meanwhile), and the folder
  // whose index names the books' source pages.
  useEffect(() => {
    if (!shown) return;
    void booksStore.getState().loadBooks();
    void wikiTreeStore.getState().loadRoot();
  }, [shown]);

  useEffect(() => keepCovers(new Set(books.map((b) => b.id))), [books]);

  return (
    <section
      ref={scrollRef}
      className="relative flex h-full flex-col overflow-y-auto"
      aria-label="书架"
    >
      <header className="flex shrink-0 items-center gap-3 px-8 pt-6 pb-4">
        <h1 className="flex-1 text-xl font-semibold">书架</h1>
        <DropdownMenu>
          <DropdownMenuTrigger render={<Button variant="ghost" size="sm" />}>
            {SHELF_SORT_LABELS[sort]}
            <ChevronDown />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="w-32">
            {(Object.keys(SHELF_SORT_LABELS) as ShelfSort[]).map((choice) => (
              <DropdownMenuItem
                key={choice}
                aria-current={choice === sort || undefined}
                className={cn(choice === sort && "bg-accent font-medium text-accent-foreground")}
                onClick={() => setSort(choice)}
              >
                {SHELF_SORT_LABELS[choice]}
              </DropdownMenuItem>
            ))}
          </DropdownMenuContent>
        </DropdownMenu>
        <Button size="sm" onClick={onImport}>
          导入
        </Button>
      </header>
      <div className="min-h-0 flex-1 px-8 pb-10">
        {shelf.length > 0 ? (
          <ul
            ref={setList}
            className="relative"
            style={{ height: virtualizer.getTotalSize() }}
            aria-label="书籍"
          >
            {virtualizer.getVirtualItems().map((row) =>
              shelf.slice(row.index * columns, (row.index + 1) * columns).map((book, column) => (
                <li
                  key={book.id}
                  className="absolute top-0 left-0 flex justify-center"
                  style={{
                    width: `${100 / columns}%`,
                    transform: `translate(${column * 100}%, ${row.start - box.top}px)`,
                  }}
                >
                  <BookCard
                    book={book}
                    sourceRel={sources.get(book.id) ?? null}
                    onOpen={onOpenBookSpace}
                    onRead={onOpenBook}
                    onOpenSummary={onOpenWikiPage}
                    onRemove={setRemoving}
                  />
                </li>
              )),
            )}
          </ul>
        ) : error !== null ? (
          // A failed load is not an empty library. The failure's own text (SQLite's, say)
          // went to the log.
          <div
            role="alert"
            className="flex flex-col items-center gap-3 rounded-xl border border-destructive/30 px-6 py-12 text-center"
          >
            <p className="text-sm text-destructive">资料读取失败，请重试。</p>
            <Button
              variant="outline"
              size="sm"
              disabled={loading}
              onClick={() => void booksStore.getState().loadBooks()}
            >
              重试
            </Button>
          </div>
        ) : (
          <div className="flex flex-col items-center gap-2 rounded-xl border-2 border-dashed border-border px-6 py-16 text-center">
            <p className="text-base font-medium">还没有资料</p>
            <p className="text-sm text-muted-foreground">
              导入一本书、文章或音视频，开始你的阅读。
            </p>
            <Button className="mt-3" size="sm" onClick={onImport}>
              导入资料
            </Button>
          </div>
        )}
      </div>
      <RemoveBookDialog book={removing} onClose={() => setRemoving(null)} />
    </section>
  );
}
