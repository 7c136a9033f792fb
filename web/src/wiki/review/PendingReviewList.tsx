// A line naming some pages that opens into the list of them: the pages with changes waiting
// for review, or the pages a page conflicts with.
import { useState } from "react";
import { cn } from "@/lib/utils";
import type { WikiPage } from "../index/page-record";
import { pageTypeStyles } from "../presentation";

export function PageListBanner({
  pages,
  label,
  className,
  onOpenPage,
}: {
  pages: WikiPage[];
  label: string;
  className: string;
  onOpenPage(rel: string): void;
}) {
  const [open, setOpen] = useState(false);
  if (pages.length === 0) return null;
  return (
    <div className={cn("rounded-md px-3 py-2 text-sm", className)}>
      <button
        type="button"
        aria-expanded={open}
        className="w-full text-left font-medium"
        onClick={() => setOpen(!open)}
      >
        {label}
      </button>
      {open && (
        <ul className="mt-2 space-y-1">
          {pages.map((page) => (
            <li key={page.rel}>
              <button
                type="button"
                title={page.rel}
                className="flex items-center gap-2 hover:underline"
                onClick={() => onOpenPage(page.rel)}
              >
                <span
                  className={cn("inline-block size-1.5 shrink-0", pageTypeStyles[page.type].dot)}
                />
                {page.title}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function PendingReviewList({
  pages,
  onOpenPage,
}: {
  pages: WikiPage[];
  onOpenPage(rel: string): void;
}) {
  return (
    <PageListBanner
      pages={pages}
      label={`${pages.length} 个页面有未审查改动`}
      className="bg-warning/10"
      onOpenPage={onOpenPage}
    />
  );
}
