// The dialog "添加内容": files chosen with the picker, or one pasted web link, imported
// through the books store. Every outcome ends in a toast; the dialog closes once something
// was imported.
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { FileUp, Globe, Link2, Loader2, Plus, type LucideIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Progress } from "@/components/ui/progress";
import { errorText } from "@/lib/error-text";
import { cn } from "@/lib/utils";
import { booksStore } from "@/library/books-store";
import { isImportablePath, isWebAddress } from "./import-book";
import { importErrorMessage, importFailureReason } from "./import-messages";
import { pickImportFiles } from "./pick-files";
import { baseName, extensionOf } from "./source-file";
import type { ImportSource, ScanStatus } from "./types";
import type { ImportOutcome } from "@/library/books-store";

export interface ImportDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  // Called with the ids of the books an import added (never an empty list).
  onImported?(ids: string[]): void | Promise<void>;
}

type Tab = "file" | "link";

const TABS: { id: Tab; label: string; icon: LucideIcon }[] = [
  { id: "file", label: "选择文件", icon: FileUp },
  { id: "link", label: "粘贴链接", icon: Link2 },
];

const FORMAT_CHIPS = ["EPUB", "PDF", "TXT", "MP4", "MP3"];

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
interface BatchProgress {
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

export function ImportDialog({ open, onOpenChange, onImported }: ImportDialogProps) {
  const [tab, setTab] = useState<Tab>("file");
  const [link, setLink] = useState("");
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<BatchProgress | null>(null);
  const stopBatch = useRef<AbortController | null>(null);
  // Guards against a second start before the busy state has rendered (Enter held down).
  const running = useRef(false);
  const linkField = useRef<HTMLInputElement>(null);

  // Each opening starts afresh, unless an import is still running from the last one.
  const [openSeen, setOpenSeen] = useState(open);
  if (open !== openSeen) {
    setOpenSeen(open);
    if (open && !busy) {
      setTab("file");
      setLink("");
    }
  }

  useEffect(() => {
    if (open && tab === "link") linkField.current?.focus();
  }, [open, tab]);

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

  async function importLink(): Promise<void> {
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
          setLink("");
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

  return (
    <Dialog open={open} onOpenChange={(next) => onOpenChange(next)}>
      <DialogContent className="sm:max-w-[420px]">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Plus className="size-4" />
            添加内容
          </DialogTitle>
        </DialogHeader>
        <div role="tablist" className="relative grid grid-cols-2 border-b">
          {TABS.map(({ id, label, icon: Icon }) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              disabled={busy}
              onClick={() => setTab(id)}
              className={cn(
                "flex items-center justify-center gap-1.5 pb-2 text-sm text-muted-foreground transition-colors disabled:opacity-50",
                tab === id && "font-medium text-foreground",
              )}
            >
              <Icon className="size-4" />
              {label}
            </button>
          ))}
          <span
            aria-hidden
            className={cn(
              "absolute bottom-0 left-0 h-0.5 w-1/2 bg-primary transition-transform duration-200",
              tab === "link" && "translate-x-full",
            )}
          />
        </div>
        {tab === "file" ? (
          <div role="tabpanel" className="flex flex-col gap-3">
            <button
              type="button"
              disabled={busy}
              onClick={() => void importFiles()}
              className="flex w-full flex-col items-center gap-3 rounded-xl border-2 border-dashed border-border px-4 py-8 transition-colors hover:border-primary/50 hover:bg-muted/40 disabled:pointer-events-none disabled:opacity-60"
            >
              <FileUp className="size-7 text-muted-foreground" />
              <span className="text-sm font-medium">点击选择文件</span>
              <span className="flex gap-1.5">
                {FORMAT_CHIPS.map((chip) => (
                  <span
                    key={chip}
                    className="rounded bg-muted px-1.5 py-0.5 text-[10px] font-medium text-muted-foreground"
                  >
                    {chip}
                  </span>
                ))}
              </span>
            </button>
            {busy && (
              <div role="status" className="flex flex-col gap-2 text-xs text-muted-foreground">
                <p className="flex items-center justify-center gap-2">
                  <Loader2 className="size-3.5 shrink-0 animate-spin" />
                  导入中…
                  {progress && (
                    <span className="min-w-0 truncate" data-import-progress>
                      第 {progress.current} / {progress.total} 个：{progress.name}
                    </span>
                  )}
                </p>
                {progress && progress.total > 1 && (
                  <>
                    <Progress
                      aria-label="导入进度"
                      value={((progress.current - 1) / progress.total) * 100}
                    />
                    <Button
                      variant="outline"
                      size="sm"
                      className="self-center"
                      disabled={progress.stopping}
                      onClick={() => {
                        stopBatch.current?.abort();
                        setProgress({ ...progress, stopping: true });
                      }}
                    >
                      {progress.stopping ? "将在当前文件完成后停止" : "当前文件完成后停止"}
                    </Button>
                  </>
                )}
              </div>
            )}
          </div>
        ) : (
          <div role="tabpanel" className="flex flex-col gap-3">
            <p className="text-xs text-muted-foreground">
              粘贴文章链接提取正文，或播客单集链接（小宇宙 / RSS）转写为文字
            </p>
            <div className="relative">
              <Globe className="pointer-events-none absolute top-1/2 left-2.5 size-4 -translate-y-1/2 text-muted-foreground" />
              <Input
                ref={linkField}
                aria-label="网页地址"
                className="pl-8"
                placeholder="https://example.com/article"
                value={link}
                onChange={(e) => setLink(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && !e.nativeEvent.isComposing) {
                    e.preventDefault();
                    void importLink();
                  }
                }}
              />
            </div>
            <Button
              className="w-full"
              disabled={busy || link.trim() === ""}
              onClick={() => void importLink()}
            >
              {busy ? (
                <>
                  <Loader2 className="animate-spin" />
                  正在抓取…
                </>
              ) : (
                "导入文章"
              )}
            </Button>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
