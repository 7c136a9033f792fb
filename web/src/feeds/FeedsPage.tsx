// The feed inbox, shown in the library's subscriptions section.
import { PendingFeature } from "@/components/PendingFeature";

export type InboxView = "list" | "manager" | "item";

export interface FeedsPageProps {
  view: InboxView;
  itemId?: string;
  onOpenItem(itemId: string): void;
  onOpenManager(): void;
  onOpenInbox(feedId?: string | null): void;
  onOpenBook(bookId: string): void;
  onOpenSavedBook(bookId: string): void;
}

export function FeedsPage(_props: FeedsPageProps) {
  return <PendingFeature title="订阅">订阅将在后续版本中提供。</PendingFeature>;
}
