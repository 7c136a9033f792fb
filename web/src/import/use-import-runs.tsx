// The imports the dialog "添加内容" starts: a batch of picked files, or one web link, through
// the books store. Every outcome ends in a toast; the books an import added are handed to the
// caller and the dialog closed. One import runs at a time.
import { useRef, useState } from "react";
import { toast } from "sonner";
import { errorText } from "@/lib/error-text";
import { booksStore, type ImportOutcome } from "@/library/books-store";
import { isImportablePath, isWebAddress } from "./import-book";
import { importErrorMessage, importFailureReason } from "./import-messages";
import { pickImportFiles } from "./pick-files";
import { baseName, extensionOf } from "./source-file";
import type { ImportSource, ScanStatus } from "./types";

// Only a plain scanned PDF is worth a word; one with a low-information title is not.
function warnScanned(_bookId: string, status: ScanStatus): void {
  if (status === "SCANNED_PDF")
    toast.warning("该 PDF 为扫描版（无文字层），无法提取文本，但已添加至书架");
}

// The distinct extensions of the refused files, in order of first appearance.
function refusedFormatsMessage(refused: ImportSource[]): string {
  const extensions = [...new Set(refused.map((s) => "." + extensionOf(baseName(s.path))))];
  return (
    "暂不支持该格式（" + extensions.join("、") + "），目前支持 epub/pdf/txt 与 mp4/mov/m4a/mp3/wav"
  );
}

// How far a batch of files is: the file being imported (counted from 1) of how many.
export interface BatchProgress {
  current: number;
  total: number;
  name: string;
  stopping: boolean;
}

// Every failed file of a batch with its reason: the detail beside the count's toast, which
// stays until dismissed so the list can be read.
function showFailures(outcomes: ImportOutcome[]): void {
  const failed = outcomes.filter(
    (o): o is Extract<ImportOutcome, { error: string }> =>
      "error" in o && o.error === "PARSE_FAILED",
  );
  if (failed.length === 0) return;
  toast.error(failed.length + " 个文件解析失败", {
    description: (
      <ul aria-label="解析失败的文件" className="mt-1 flex max-h-48 flex-col gap-1 overflow-y-auto">
        {failed.map((o) => (
          <li key={o.filePath} className="break-all">
            <span className="font-medium">{baseName(o.filePath)}</span>：
            {importFailureReason(o.errorMessage)}
          </li>
        ))}
      </ul>
    ),
    duration: Infinity,
    closeButton: true,
  });
}

export interface ImportRuns {
  busy: boolean;
  progress: BatchProgress | null;
  importFiles(): Promise<void>;
  importLink(link: string): Promise<void>;
  // The batch stops once its current file is done.
  stop(): void;
}

export function useImportRuns({
  onImported,
  onOpenChange,
  onLinkImported,
}: {
  // Called with the ids of the books an import added (never an empty list).
  onImported?(ids: string[]): void | Promise<void>;
  onOpenChange(open: boolean): void;
  // The link was imported; called before the books are handed over.
  onLinkImported(): void;
}): ImportRuns {
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<BatchProgress | null>(null);
  const stopBatch = useRef<AbortController | null>(null);
  // Guards against a second start before the busy state has rendered (Enter held down).
  const running = useRef(false);

  async function run(step: () => Promise<void>): Promise<void> {
    running.current = true;
    setBusy(true);
    try {
      await step();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  async function handOver(ids: string[]): Promise<void> {
    if (ids.length === 0 || !onImported) return;
    try {
      await onImported(ids);
    } catch (e) {
      console.error("[ImportDialog] 关联主题失败:", e);
      toast.error("已导入资料库，但关联当前主题失败，请稍后重试");
    }
  }

  async function importFiles(): Promise<void> {
    if (running.current) return;
    try {
      const picked = await pickImportFiles();
      if (picked.length === 0) return;
      const refused = picked.filter((s) => !isImportablePath(s.path));
      if (refused.length > 0) toast.error(refusedFormatsMessage(refused));
      const sources = picked.filter((s) => isImportablePath(s.path));
      if (sources.length === 0) return;
      await run(async () => {
        const stop = new AbortController();
        stopBatch.current = stop;
        const outcomes = await booksStore
          .getState()
          .importBooks(sources, warnScanned, undefined, {
            stop: stop.signal,
            onSourceStart: (index, source) =>
              setProgress({
                current: index + 1,
                total: sources.length,
                name: baseName(source.path),
                stopping: stop.signal.aborted,
              }),
          })
          .finally(() => {
            stopBatch.current = null;
            setProgress(null);
          });
        const ids: string[] = [];
        let duplicates = 0;
        let failures = 0;
        for (const outcome of outcomes) {
          if ("book" in outcome) ids.push(outcome.book.id);
          else if (outcome.error === "DUPLICATE") duplicates++;
          else failures++;
        }
        if (ids.length > 0) toast.success("已导入 " + ids.length + " 个文件");
        if (duplicates > 0) toast.warning(duplicates + " 个文件已在书架中");
        if (failures > 0) showFailures(outcomes);
        const skipped = sources.length - outcomes.length;
        if (skipped > 0) toast.info("已停止导入，余下 " + skipped + " 个文件没有导入");
        await handOver(ids);
        if (ids.length > 0) onOpenChange(false);
      });
    } catch (e) {
      console.error("[ImportDialog] 导入失败:", e);
      toast.error("导入失败，请重试");
    }
  }

  async function importLink(link: string): Promise<void> {
    const address = link.trim();
    if (!address || running.current) return;
    if (!isWebAddress(address)) {
      toast.error("请输入完整的网页地址（以 http:// 或 https:// 开头）");
      return;
    }
    await run(async () => {
      try {
        const [outcome] = await booksStore
          .getState()
          .importBooks([{ type: "path", path: address }], warnScanned);
        if (outcome && "book" in outcome) {
          const { book } = outcome;
          toast.success(book.format === "transcript" ? "播客已导入，正在转写…" : "文章已导入");
          onLinkImported();
          await handOver([book.id]);
          onOpenChange(false);
        } else if (outcome?.error === "DUPLICATE") {
          toast.warning("该链接已在书架中");
        } else {
          toast.error(
            importErrorMessage(outcome?.errorMessage, "无法解析该网页，请确认地址是否正确"),
          );
        }
      } catch (e) {
        toast.error(importErrorMessage(errorText(e), "导入失败，请检查网络或 URL 是否有效"));
      }
    });
  }

  const stop = () => {
    stopBatch.current?.abort();
    if (progress) setProgress({ ...progress, stopping: true });
  };

  return { busy, progress, importFiles, importLink, stop };
}
