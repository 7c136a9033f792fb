// The question before a subscription goes, with the deletion it starts.
import { toast } from "sonner";
import { DeleteConfirmDialog } from "@/components/DeleteConfirmDialog";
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
    <DeleteConfirmDialog
      open={feed !== null}
      title={`删除《${feed?.title ?? ""}》？`}
      description="同时删除它的所有条目。已经收进资料库的那些不受影响。"
      onClose={onClose}
      onConfirm={() => {
        onClose();
        if (feed) void deleteFeed(feed);
      }}
    />
  );
}
