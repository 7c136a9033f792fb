// The question before a subscription goes, with the deletion it starts.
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

import { feedStore } from "./feed-store";
import type { FeedRecord } from "./types";
import { failureText } from "./view-errors";

async function deleteFeed(feed: FeedRecord): Promise<void> {
  try {
    await feedStore.getState().deleteFeed(feed.id);
    toast.success(`已删除《${feed.title}》`);
  } catch (e) {
    toast.error(failureText(e, "删除失败，请重试"));
  }
}

export function DeleteFeedDialog({
  feed,
  onClose,
}: {
  // The feed asked about, or null while the dialog is closed.
  feed: FeedRecord | null;
  onClose(): void;
}) {
  return (
    <AlertDialog open={feed !== null} onOpenChange={(open) => !open && onClose()}>
      <AlertDialogContent className="max-w-[400px] rounded-2xl sm:max-w-[400px]">
        <AlertDialogHeader>
          <AlertDialogMedia className="bg-destructive/10 text-destructive">
            <Trash2 />
          </AlertDialogMedia>
          <AlertDialogTitle>删除《{feed?.title}》？</AlertDialogTitle>
          <AlertDialogDescription>
            同时删除它的所有条目。已经收进资料库的那些不受影响。
          </AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>取消</AlertDialogCancel>
          <AlertDialogAction
            variant="destructive"
            onClick={() => {
              if (!feed) return;
              onClose();
              void deleteFeed(feed);
            }}
          >
            删除
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
