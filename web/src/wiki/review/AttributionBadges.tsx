// Who edited a page: the user through the application, someone outside it ("AI"), or both.
import { Bot, User } from "lucide-react";
import { cn } from "@/lib/utils";
import type { WikiPageAttribution } from "./page-records";

export function AttributionBadges({ editors }: { editors: WikiPageAttribution }) {
  if (!editors.user && !editors.ai) return null;
  const badge =
    "flex size-5 items-center justify-center rounded-full text-white ring-2 ring-background";
  return (
    <span className="inline-flex items-center">
      {editors.user && (
        <span
          role="img"
          aria-label="你编辑过"
          title="你编辑过"
          className={cn(badge, "bg-type-article")}
        >
          <User className="size-3" />
        </span>
      )}
      {editors.ai && (
        <span
          role="img"
          aria-label="AI 编辑"
          title="AI 编辑"
          className={cn(badge, "bg-primary text-primary-foreground", editors.user && "-ml-1.5")}
        >
          <Bot className="size-3" />
        </span>
      )}
    </span>
  );
}
