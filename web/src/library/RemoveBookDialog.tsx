// The confirmation before a book leaves the shelf, and the removal it starts.
import { Trash2 } from "lucide-react";
import { toast } from "sonner";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogMedia,
  AlertDialogTitle,
} from "@/components/ui/alert-dialog";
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
    <AlertDialog open={book !== null} onOpenChange={(open) => !open && onClose()}>
      <AlertDialogContent className="max-w-[400px] rounded-2xl sm:max-w-[400px]">
        <AlertDialogHeader>
          <AlertDialogMedia className="bg-destructive/10 text-destructive">
            <Trash2 />
          </AlertDialogMedia>
          <AlertDialogTitle>移除《{book && shelfTitle(book)}》？</AlertDialogTitle>
          <AlertDialogDescription>
            该书的摘录与划线将一并删除，此操作不可恢复。
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>取消</AlertDialogCancel>
          <AlertDialogAction
            variant="destructive"
            onClick={() => {
              if (!book) return;
              onClose();
              void removeFromShelf(book);
            }}
          >
            删除
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
