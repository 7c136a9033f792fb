// The pieces of the citation picker's lists: one option, marked when the keys or a click
// made it active, and the dot of a page's type.
import { cn } from "@/lib/utils";
import { pageTypeStyles } from "../presentation";
import type { SuggestedPage } from "./link-suggestions";

export function PickerRow({
  index,
  active,
  title,
  className,
  onClick,
  children,
}: {
  index: number;
  active: boolean;
  title?: string;
  className: string;
  onClick(): void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={active}
      data-picker-index={index}
      title={title}
      className={cn(
        "w-full rounded-md px-2 py-1.5 text-left text-sm hover:bg-muted",
        className,
        active && "bg-accent text-accent-foreground",
      )}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function PageTypeDot({ page }: { page: SuggestedPage }) {
  return <span className={cn("inline-block size-1.5 shrink-0", pageTypeStyles[page.type].dot)} />;
}
