// The "引用段落" dialog: pick a page, then one of its paragraphs; confirming gives that
// paragraph a block id in its page (when it has none) and hands the citation to the caller.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { toast } from "sonner";
import { useStore } from "@/lib/store";
import { listCitableParagraphs, type CitableParagraph } from "../page/block-ids";
import { wikiIndexStore } from "../wiki-index-store";
import { readWikiFile } from "../wiki-folder";
import { wikiTreeStore } from "../wiki-tree-store";
import { ensureBlockId } from "./block-id-writer";
import { CitationPageStep } from "./CitationPageStep";
import { CitationParagraphStep } from "./CitationParagraphStep";
import { rankPages, type SuggestedPage } from "./link-suggestions";
import { invalidatePageCache } from "./page-text-cache";
import { titleOfRel } from "./provenance";
import { useParagraphCounts } from "./use-paragraph-counts";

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
  const counts = useParagraphCounts(root, rows, step.kind === "pages");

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

  const backToPages = () => {
    setStep({ kind: "pages" });
    setActive(-1);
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
        if (step.kind === "paragraphs") backToPages();
        else onCancel();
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
          <CitationPageStep
            rows={rows}
            counts={counts}
            active={active}
            search={search}
            onSearch={(text) => {
              setSearch(text);
              setActive(0);
            }}
            onChoose={choosePage}
            onCancel={onCancel}
            fieldRef={field}
            listRef={list}
          />
        ) : (
          <CitationParagraphStep
            page={step.page}
            paragraphs={step.paragraphs}
            active={active}
            busy={busy}
            confirmLabel={mode === "block" ? "插入引用块" : "补出处"}
            onActive={setActive}
            onBack={backToPages}
            onConfirm={() => void confirm()}
            listRef={list}
          />
        )}
      </div>
    </div>,
    document.body,
  );
}
