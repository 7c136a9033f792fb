// The citation picker's second step: the chosen page's paragraphs, read from its file, one
// of which is confirmed as the citation.
import { ChevronLeft, LoaderCircle } from "lucide-react";
import type { Ref } from "react";
import { Button } from "@/components/ui/button";
import type { CitableParagraph } from "../page/block-ids";
import type { SuggestedPage } from "./link-suggestions";
import { PageTypeDot, PickerRow } from "./PickerRow";

export function CitationParagraphStep({
  page,
  paragraphs,
  active,
  busy,
  confirmLabel,
  onActive,
  onBack,
  onConfirm,
  listRef,
}: {
  page: SuggestedPage;
  // null while the page is read.
  paragraphs: CitableParagraph[] | null;
  active: number;
  busy: boolean;
  confirmLabel: string;
  onActive(index: number): void;
  onBack(): void;
  onConfirm(): void;
  listRef: Ref<HTMLDivElement>;
}) {
  return (
    <>
      <div className="flex items-center gap-2 border-b px-4 py-3">
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label="返回选页面"
          title="返回选页面"
          onClick={onBack}
        >
          <ChevronLeft />
        </Button>
        <PageTypeDot page={page} />
        <h2 className="min-w-0 flex-1 truncate text-sm font-medium">{page.title}</h2>
        <span className="shrink-0 text-xs text-muted-foreground">
          {paragraphs ? `${paragraphs.length}段` : "读取中…"}
        </span>
      </div>
      <div
        ref={listRef}
        tabIndex={-1}
        role="listbox"
        aria-label="段落"
        className="min-h-0 flex-1 overflow-y-auto p-1 outline-none"
      >
        {paragraphs === null ? (
          <p className="py-6 text-center text-sm text-muted-foreground">读取中…</p>
        ) : paragraphs.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">这一页没有能引用的段落</p>
        ) : (
          paragraphs.map((p, i) => (
            <PickerRow
              key={p.index}
              index={i}
              active={i === active}
              className="line-clamp-3 whitespace-pre-line"
              onClick={() => onActive(i)}
            >
              {`第 ${p.index} 段\u3000${p.text}`}
            </PickerRow>
          ))
        )}
      </div>
      <div className="flex items-center gap-3 border-t px-4 py-2">
        <span className="flex-1 text-xs text-muted-foreground">出处自动写好，无需再填</span>
        <Button
          size="sm"
          disabled={busy || !paragraphs || paragraphs.length === 0}
          onClick={onConfirm}
        >
          {busy && <LoaderCircle className="animate-spin" />}
          {confirmLabel}
        </Button>
      </div>
    </>
  );
}
