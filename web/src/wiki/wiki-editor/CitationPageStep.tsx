// The citation picker's first step: the pages to cite from, searched by name, each with its
// type and, once read, how many paragraphs it has.
import { X } from "lucide-react";
import type { Ref } from "react";
import { Button } from "@/components/ui/button";
import { pageTypeStyles } from "../presentation";
import type { SuggestedPage } from "./link-suggestions";
import { PageTypeDot, PickerRow } from "./PickerRow";

export function CitationPageStep({
  rows,
  counts,
  active,
  search,
  onSearch,
  onChoose,
  onCancel,
  fieldRef,
  listRef,
}: {
  rows: SuggestedPage[];
  counts: Map<string, number>;
  active: number;
  search: string;
  onSearch(text: string): void;
  onChoose(page: SuggestedPage): void;
  onCancel(): void;
  fieldRef: Ref<HTMLInputElement>;
  listRef: Ref<HTMLDivElement>;
}) {
  return (
    <>
      <div className="flex items-center gap-2 border-b px-4 py-3">
        <h2 className="flex-1 text-sm font-medium">引用段落</h2>
        <Button variant="ghost" size="icon-sm" aria-label="关闭" title="关闭" onClick={onCancel}>
          <X />
        </Button>
      </div>
      <div className="border-b px-4 py-2">
        <input
          ref={fieldRef}
          aria-label="搜页面名"
          placeholder="搜页面名"
          className="w-full bg-transparent text-sm outline-none"
          value={search}
          onChange={(e) => onSearch(e.target.value)}
        />
      </div>
      <div
        ref={listRef}
        role="listbox"
        aria-label="页面"
        className="min-h-0 flex-1 overflow-y-auto p-1"
      >
        {rows.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">没有匹配的页面</p>
        ) : (
          rows.map((page, i) => {
            const count = counts.get(page.rel);
            return (
              <PickerRow
                key={page.rel}
                index={i}
                active={i === active}
                title={page.rel}
                className="flex items-center gap-2"
                onClick={() => onChoose(page)}
              >
                <PageTypeDot page={page} />
                <span className="min-w-0 flex-1 truncate">{page.title}</span>
                <span className="shrink-0 text-xs text-muted-foreground">
                  {pageTypeStyles[page.type].label}
                  {count !== undefined && ` · ${count}段`}
                </span>
              </PickerRow>
            );
          })
        )}
      </div>
    </>
  );
}
