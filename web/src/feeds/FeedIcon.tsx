// A feed's icon, or the first letter of its title on a muted square ("?" when it has none).
import { cn } from "@/lib/utils";
import type { FeedRecord } from "./types";

export function FeedIcon({
  feed,
  title,
  className,
}: {
  feed?: Pick<FeedRecord, "iconDataUrl" | "title"> | null;
  // For a catalogue entry, which has no record yet.
  title?: string;
  className?: string;
}) {
  const box = cn("size-4 shrink-0 rounded-[4px]", className);
  if (feed?.iconDataUrl) return <img src={feed.iconDataUrl} alt="" className={box} />;
  const [initial] = (feed?.title ?? title ?? "").trim();
  return (
    <span
      aria-hidden
      className={cn(
        box,
        "inline-flex items-center justify-center bg-muted text-[10px] leading-none font-medium text-muted-foreground",
      )}
    >
      {initial?.toUpperCase() ?? "?"}
    </span>
  );
}

// The small dot of an entry or feed with something not yet seen.
export function UnseenDot({ label }: { label: string }) {
  return (
    <span role="img" aria-label={label} className="size-1.5 shrink-0 rounded-full bg-primary" />
  );
}
