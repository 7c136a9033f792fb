// The confirmation before a book leaves the shelf, and the removal it starts.
import { toast } from "sonner";
import { DeleteConfirmDialog } from "@/components/DeleteConfirmDialog";
import { booksStore } from "./books-store";
import { shelfTitle } from "./shelf";
import type { LibraryBook } from "./types";

// The command's own failures arrive as plain text, which says nothing a reader can act on.
async function removeFromShelf(book: LibraryBook): Promise<void> {
  try {
    await booksStore.getState().removeBook(book.id);
    toast.success(`已移除《${shelfTitle(book)}》`);
  } catch (error) {
    toast.error(error instanceof Error ? error.message : "移除失败，请重试");
  }
}

export interface RemoveBookDialogProps {
  // The book asked about, or null while the dialog is closed.
  book: LibraryBook | null;
  onClose(): void;
}

export function RemoveBookDialog({ book, onClose }: RemoveBookDialogProps) {
  return (
    <DeleteConfirmDialog
      open={book !== null}
      title={`移除《${book ? shelfTitle(book) : ""}》？`}
      description="该书的摘录与划线将一并删除，此操作不可恢复。"
      onClose={onClose}
      onConfirm={() => {
        onClose();
        if (book) void removeFromShelf(book);
      }}
    />
  );
}
