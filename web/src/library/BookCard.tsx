// One book on the shelf: its 3D cover reads it; the "更多" menu holds the other actions; a
// transcript book shows its transcription over the cover's foot.
// A card draws again only when its book or source page changes: the shelf hands every card
// the same callbacks, which name the book themselves.
import { memo, useState } from "react";
import { MoreHorizontal, Play } from "lucide-react";
import { Book } from "@/components/ui/book";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import { cn } from "@/lib/utils";
import { copyBookId } from "./copy-book-id";
import { useCover } from "./cover-urls";
import { shelfTitle, sourceHost } from "./shelf";
import { TranscriptionStatus } from "./TranscriptionStatus";
import type { LibraryBook } from "./types";

export interface BookCardProps {
  book: LibraryBook;
  // Knowledge-base path of the book's source page, or null.
  sourceRel: string | null;
  onOpen(bookId: string): void;
  onRead(bookId: string): void;
  onOpenSummary(rel: string): void;
  onRemove(book: LibraryBook): void;
}

export const BookCard = memo(function BookCard({
  book,
  sourceRel,
  onOpen,
  onRead,
  onOpenSummary,
  onRemove,
}: BookCardProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const [menuUsed, setMenuUsed] = useState(false);
  // A cover that failed once is not tried again for this card.
  const [coverFailed, setCoverFailed] = useState(false);
  const title = shelfTitle(book);
  const stored = useCover(book);
  const cover = coverFailed ? undefined : stored;
  const transcript = book.format === "transcript";
  const titleOnImage = cover !== undefined && book.format !== "epub" && book.format !== "pdf";
  const host = sourceHost(book.sourceUrl);
  const menuButtonClass = cn(
    "absolute top-1.5 right-1.5 z-30 flex size-7 items-center justify-center rounded-full bg-background/90 text-foreground shadow-sm transition-opacity outline-none",
    "opacity-0 group-focus-within/card:opacity-100 group-hover/card:opacity-100 [@media(hover:none)]:opacity-100",
    menuOpen && "opacity-100",
  );

  return (
    <div className="group/card relative w-fit" data-testid="book-card" data-book-id={book.id}>
      <button
        type="button"
        aria-label={`阅读：${title}`}
        onClick={() => onRead(book.id)}
        className="block cursor-pointer rounded-sm outline-none focus-visible:ring-3 focus-visible:ring-ring/50"
      >
        <Book
          size="xs"
          radius="sm"
          color="paper"
          cover={cover}
          onCoverError={() => setCoverFailed(true)}
          overlay={
            titleOnImage ? (
              <div className="absolute inset-x-0 bottom-0 flex h-1/2 items-end bg-linear-to-b from-transparent to-black/75 p-3">
                <span
                  className={cn(
                    "line-clamp-2 text-left text-sm font-semibold text-white",
                    transcript && "pr-7",
                  )}
                >
                  {title}
                </span>
              </div>
            ) : undefined
          }
        >
          <div className={cn("text-left", transcript && "pr-6")}>
            <div className="line-clamp-4 text-sm leading-snug font-bold">{title}</div>
            {host && <div className="mt-1 truncate text-[11px] text-neutral-500">{host}</div>}
          </div>
        </Book>
      </button>
      {transcript && (
        // Over the cover's foot, above the play badge: the shelf's rows keep the cover's height.
        <TranscriptionStatus
          book={book}
          compact
          className="absolute inset-x-1.5 bottom-1.5 z-20 rounded-md bg-background/95 p-1.5 shadow-sm"
        />
      )}
      {book.firstOpenedAt == null && (
        <span
          role="img"
          aria-label="未读"
          className="pointer-events-none absolute top-1.5 left-1.5 z-20 size-2 rounded-full bg-primary"
        />
      )}
      {transcript && (
        <span
          role="img"
          aria-label="音视频"
          className="pointer-events-none absolute right-2 bottom-2 z-20 flex size-6 items-center justify-center rounded-full bg-neutral-900/85 text-white"
        >
          <Play className="size-3 fill-current" />
        </span>
      )}
      {menuUsed ? (
        <DropdownMenu open={menuOpen} onOpenChange={setMenuOpen}>
          <DropdownMenuTrigger aria-label={`更多操作：${title}`} className={menuButtonClass}>
            <MoreHorizontal className="size-4" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="w-56">
            <DropdownMenuItem onClick={() => onOpen(book.id)}>资料空间</DropdownMenuItem>
            {sourceRel !== null && (
              <DropdownMenuItem onClick={() => onOpenSummary(sourceRel)}>
                <MenuLabel label="来源页" hint="打开这本书的来源页" />
              </DropdownMenuItem>
            )}
            <DropdownMenuItem onClick={() => void copyBookId(book.id)}>
              <MenuLabel label="复制书籍 ID" hint="写来源页 frontmatter 的 book_id 时用" />
            </DropdownMenuItem>
            <DropdownMenuSeparator />
            <DropdownMenuItem variant="destructive" onClick={() => onRemove(book)}>
              移除
            </DropdownMenuItem>
          </DropdownMenuContent>
        </DropdownMenu>
      ) : (
        // Until it is first used, the menu is a plain button: a shelf draws many cards, and
        // a menu each would cost most of a card.
        <button
          type="button"
          aria-label={`更多操作：${title}`}
          aria-haspopup="menu"
          className={menuButtonClass}
          onClick={() => {
            setMenuUsed(true);
            setMenuOpen(true);
          }}
        >
          <MoreHorizontal className="size-4" />
        </button>
      )}
    </div>
  );
});

function MenuLabel({ label, hint }: { label: string; hint: string }) {
  return (
    <span className="flex flex-col">
      <span>{label}</span>
      <span className="text-xs text-muted-foreground">{hint}</span>
    </span>
  );
}
