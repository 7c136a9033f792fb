// The "引用段落" dialog: pick a page, then one of its paragraphs; confirming gives that
// paragraph a block id in its page (when it has none) and hands the citation to the caller.
import { ChevronLeft, LoaderCircle, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { listCitableParagraphs, type CitableParagraph } from "../page/block-ids";
import { pageTypeStyles } from "../presentation";
import { wikiIndexStore } from "../wiki-index-store";
import { readWikiFile } from "../wiki-folder";
import { wikiTreeStore } from "../wiki-tree-store";
import { ensureBlockId } from "./block-id-writer";
import { rankPages, type SuggestedPage } from "./link-suggestions";
import { invalidatePageCache, readPageCached } from "./page-text-cache";
import { titleOfRel } from "./provenance";

export type CitationMode = "block" | "inline";

export interface CitationPick {
  rel: string;
  title: string;
  blockId: string;
  text: string;
}

export interface CitationPickerProps {
  pages: readonly SuggestedPage[];
  currentRel: string;
  mode: CitationMode;
  onCancel(): void;
  onPick(pick: CitationPick): void;
}

export const SOURCE_CHANGED = "源页面刚被改过，请重新挑一次段落";
export const SOURCE_WRITE_FAILED = "写入源页面失败";

type Step =
  | { kind: "pages" }
  | { kind: "paragraphs"; page: SuggestedPage; paragraphs: CitableParagraph[] | null };

export function CitationPicker({ pages, currentRel, mode, onCancel, onPick }: CitationPickerProps) {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const [search, setSearch] = useState("");
  const [step, setStep] = useState<Step>({ kind: "pages" });
  const [active, setActive] = useState(-1);
  const [busy, setBusy] = useState(false);
  const [counts, setCounts] = useState<Map<string, number>>(new Map());
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);

  const rows = useMemo(
    () =>
      rankPages(
        pages.filter((p) => p.rel !== currentRel),
        search,
      ),
    [pages, currentRel, search],
  );

  // Paragraph counts of the rows shown, read once each for the dialog's life.
  const asked = useRef(new Set<string>());
  useEffect(() => {
    if (root === null || step.kind !== "pages") return;
    for (const page of rows) {
      if (asked.current.has(page.rel)) continue;
      asked.current.add(page.rel);
      readPageCached(root, page.rel).then(
        (text) =>
          setCounts((known) => new Map(known).set(page.rel, listCitableParagraphs(text).length)),
        () => {},
      );
    }
  }, [root, rows, step.kind]);

  useEffect(() => {
    if (step.kind === "pages") field.current?.focus();
    else list.current?.focus();
  }, [step.kind]);

  useEffect(() => {
    list.current
      ?.querySelector<HTMLElement>(`[data-picker-index="${active}"]`)
      ?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  const choosePage = (page: SuggestedPage) => {
    setStep({ kind: "paragraphs", page, paragraphs: null });
    setActive(0);
    const read =
      root === null ? Promise.reject(new Error("no root")) : readWikiFile(root, page.rel);
    read.then(
      (text) => {
        const paragraphs = listCitableParagraphs(text);
        setStep((s) => (s.kind === "paragraphs" && s.page === page ? { ...s, paragraphs } : s));
      },
      () =>
        setStep((s) => (s.kind === "paragraphs" && s.page === page ? { ...s, paragraphs: [] } : s)),
    );
  };

  const confirm = async () => {
    if (step.kind !== "paragraphs" || !step.paragraphs || busy) return;
    const paragraph = step.paragraphs[active];
    if (!paragraph) return;
    const { rel } = step.page;
    setBusy(true);
    try {
      if (root === null) throw new Error("no knowledge-base folder");
      const result = await ensureBlockId(root, rel, paragraph);
      if (!result.ok) {
        toast.error(SOURCE_CHANGED);
        return;
      }
      if (result.wrote) {
        invalidatePageCache(rel);
        wikiIndexStore.getState().updatePageSoon(rel);
      }
      onPick({ rel, title: titleOfRel(rel), blockId: result.blockId, text: paragraph.text });
    } catch (e) {
      console.warn("[citation] giving the paragraph an id failed", e);
      toast.error(SOURCE_WRITE_FAILED);
    } finally {
      setBusy(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.nativeEvent.isComposing) return;
    event.stopPropagation();
    const count = step.kind === "pages" ? rows.length : (step.paragraphs?.length ?? 0);
    switch (event.key) {
      case "Escape":
        event.preventDefault();
        if (step.kind === "paragraphs") {
          setStep({ kind: "pages" });
          setActive(-1);
        } else onCancel();
        break;
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        if (count === 0) break;
        setActive((a) =>
          event.key === "ArrowDown"
            ? (a + 1 + count) % count
            : a < 0
              ? count - 1
              : (a - 1 + count) % count,
        );
        break;
      case "Enter":
        event.preventDefault();
        if (step.kind === "pages") {
          const page = rows[active < 0 ? 0 : active];
          if (page) choosePage(page);
        } else void confirm();
        break;
    }
  };

  const dot = (page: SuggestedPage) => (
    <span className={cn("inline-block size-1.5 shrink-0", pageTypeStyles[page.type].dot)} />
  );

  return createPortal(
    <div className="fixed inset-0 z-50 bg-black/30" onMouseDown={onCancel}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label="引用段落"
        className="fixed left-1/2 top-[14vh] flex max-h-[72vh] w-[min(520px,calc(100vw-32px))] -translate-x-1/2 flex-col overflow-hidden rounded-xl border bg-popover shadow-xl"
        onMouseDown={(e) => e.stopPropagation()}
        onKeyDown={onKeyDown}
      >
        {step.kind === "pages" ? (
          <>
            <div className="flex items-center gap-2 border-b px-4 py-3">
              <h2 className="flex-1 text-sm font-medium">引用段落</h2>
              <Button
                variant="ghost"
                size="icon-sm"
                aria-label="关闭"
                title="关闭"
                onClick={onCancel}
              >
                <X />
              </Button>
            </div>
            <div className="border-b px-4 py-2">
              <input
                ref={field}
                aria-label="搜页面名"
                placeholder="搜页面名"
                className="w-full bg-transparent text-sm outline-none"
                value={search}
                onChange={(e) => {
                  setSearch(e.target.value);
                  setActive(0);
                }}
              />
            </div>
            <div
              ref={list}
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
                      onClick={() => choosePage(page)}
                    >
                      {dot(page)}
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
        ) : (
          <>
            <div className="flex items-center gap-2 border-b px-4 py-3">
              <Button
                variant="ghost"
                size="icon-sm"
                aria-label="返回选页面"
                title="返回选页面"
                onClick={() => {
                  setStep({ kind: "pages" });
                  setActive(-1);
                }}
              >
                <ChevronLeft />
              </Button>
              {dot(step.page)}
              <h2 className="min-w-0 flex-1 truncate text-sm font-medium">{step.page.title}</h2>
              <span className="shrink-0 text-xs text-muted-foreground">
                {step.paragraphs ? `${step.paragraphs.length}段` : "读取中…"}
              </span>
            </div>
            <div
              ref={list}
              tabIndex={-1}
              role="listbox"
              aria-label="段落"
              className="min-h-0 flex-1 overflow-y-auto p-1 outline-none"
            >
              {step.paragraphs === null ? (
                <p className="py-6 text-center text-sm text-muted-foreground">读取中…</p>
              ) : step.paragraphs.length === 0 ? (
                <p className="py-6 text-center text-sm text-muted-foreground">
                  这一页没有能引用的段落
                </p>
              ) : (
                step.paragraphs.map((p, i) => (
                  <PickerRow
                    key={p.index}
                    index={i}
                    active={i === active}
                    className="line-clamp-3 whitespace-pre-line"
                    onClick={() => setActive(i)}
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
                disabled={busy || !step.paragraphs || step.paragraphs.length === 0}
                onClick={() => void confirm()}
              >
                {busy && <LoaderCircle className="animate-spin" />}
                {mode === "block" ? "插入引用块" : "补出处"}
              </Button>
            </div>
          </>
        )}
      </div>
    </div>,
    document.body,
  );
}

function PickerRow({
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
