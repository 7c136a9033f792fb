// A one-line trail with an optional back button; the last item is the page's heading.
import { Fragment, type ReactNode } from "react";
import { ChevronLeftIcon } from "lucide-react";
import { cn } from "@/lib/utils";

export interface BackBreadcrumbItem {
  label: string;
  onClick?: () => void;
}

export interface BackBreadcrumbProps {
  items: BackBreadcrumbItem[];
  onBack?: () => void;
  suffix?: ReactNode;
  className?: string;
}

export function BackBreadcrumb({ items, onBack, suffix, className }: BackBreadcrumbProps) {
  return (
    <div
      data-slot="back-breadcrumb"
      className={cn("flex min-w-0 shrink items-center gap-1.5", className)}
    >
      {onBack && (
        <button
          type="button"
          title="返回"
          aria-label="返回"
          onClick={onBack}
          className="-ml-1.5 inline-flex size-7 shrink-0 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground"
        >
          <ChevronLeftIcon className="size-4" />
        </button>
      )}
      {items.map((item, i) => {
        const last = i === items.length - 1;
        return (
          <Fragment key={i}>
            {i > 0 && <span className="text-[13px] text-muted-foreground/50">/</span>}
            {last ? (
              <h1 className="min-w-0 truncate text-base font-bold">{item.label}</h1>
            ) : item.onClick ? (
              <button
                type="button"
                onClick={item.onClick}
                className="shrink-0 rounded-md px-1 text-[13px] text-muted-foreground transition-colors hover:bg-muted hover:text-foreground"
              >
                {item.label}
              </button>
            ) : (
              <span className="shrink-0 text-[13px] text-muted-foreground">{item.label}</span>
            )}
          </Fragment>
        );
      })}
      {suffix}
    </div>
  );
}
