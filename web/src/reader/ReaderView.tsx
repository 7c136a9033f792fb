// One book in the reader: the layout for its format, with the reader's chrome around it.
import { createPortal } from "react-dom";
import { List, Settings2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import { useStore } from "@/lib/store";
import type { LibraryBook } from "@/library/types";
import { readerChromeStore } from "./reader-chrome-store";
import { readerSettingsStore } from "./reader-settings-store";
import { ArticleReader } from "./ArticleReader";
import { EpubReadingStage } from "./EpubReadingStage";
import { PdfReader } from "./PdfReader";
import { PdfTextView } from "./PdfTextView";
import { ReaderSettingsPanel } from "./ReaderSettingsPanel";
import { SelectionBubbleHost } from "./SelectionBubbleHost";
import { TOC_TRIGGER_ATTRIBUTE, TocPanel } from "./TocPanel";
import {
  useReaderController,
  type ReaderShell,
  type ReaderViewModel,
} from "./use-reader-controller";

export function ReaderView({ bookId, shell }: { bookId: string; shell: ReaderShell }) {
  const vm = useReaderController(bookId, shell);
  if (!vm.book) return <CentredText>书籍不存在</CentredText>;
  if (vm.book.format !== "epub") return <NonEpubReaderLayout vm={vm} />;
  if (vm.source) return <EpubReaderLayout vm={vm} />;
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 text-center">
      <p className="text-base font-medium">无法打开此书</p>
      <p className="text-sm text-muted-foreground">浏览器预览模式下，请在导入后立即打开</p>
      <Button className="mt-3" variant="outline" size="sm" onClick={shell.onClose}>
        返回
      </Button>
    </div>
  );
}

function CentredText({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex h-full items-center justify-center text-sm text-muted-foreground">
      {children}
    </div>
  );
}

// The reader header's actions slot, once the header offers it.
function HeaderActions({ children }: { children: React.ReactNode }) {
  const slot = useStore(readerChromeStore, (s) => s.actionsSlot);
  return slot ? createPortal(children, slot) : null;
}

function SettingsSheet({
  vm,
  onFontFamily,
  onFontSize,
  tinted,
}: {
  vm: ReaderViewModel;
  onFontFamily(f: string): void;
  onFontSize(n: number): void;
  tinted: boolean;
}) {
  return (
    <ReaderSettingsPanel
      open={vm.settingsOpen}
      onOpenChange={vm.setSettingsOpen}
      fontFamily={vm.fontFamily}
      fontSize={vm.fontSize}
      apiKeyDraft={vm.apiKeyDraft}
      proxyTokenDraft={vm.proxyTokenDraft}
      onFontFamily={onFontFamily}
      onFontSize={onFontSize}
      onApiKeyDraft={vm.setApiKeyDraft}
      onSaveApiKey={vm.handleSaveApiKey}
      onProxyTokenDraft={vm.setProxyTokenDraft}
      onSaveProxyToken={vm.handleSaveProxyToken}
      style={tinted ? { background: `${vm.themeBg}dd`, color: vm.themeFg } : undefined}
    />
  );
}

function EpubReaderLayout({ vm }: { vm: ReaderViewModel }) {
  return (
    <div
      className="relative h-full"
      style={{ background: vm.themeBg, color: vm.themeFg }}
      onMouseDown={() => {
        if (vm.bubble.showActionBar || vm.bubble.visible) vm.closeBubble();
      }}
    >
      <HeaderActions>
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label="目录"
          aria-pressed={vm.tocOpen}
          {...{ [TOC_TRIGGER_ATTRIBUTE]: "" }}
          onClick={() => {
            vm.setTocOpen((open) => !open);
            vm.setSettingsOpen(false);
          }}
        >
          <List />
        </Button>
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label="设置"
          onClick={() => {
            vm.setSettingsOpen(true);
            vm.setTocOpen(false);
          }}
        >
          <Settings2 />
        </Button>
      </HeaderActions>
      <SettingsSheet
        vm={vm}
        onFontFamily={vm.handleFontFamily}
        onFontSize={vm.handleFontSize}
        tinted
      />
      {vm.tocOpen && (
        <TocPanel
          toc={vm.book?.toc ?? []}
          activeHref={vm.activeHref}
          onSelect={vm.displayToAnchor}
          onClose={() => vm.setTocOpen(false)}
        />
      )}
      <EpubReadingStage vm={vm} />
    </div>
  );
}

function NonEpubView({
  book,
  readerRef,
  onProgress,
  onSelect,
}: {
  book: LibraryBook;
  readerRef: ReaderViewModel["nonEpubReaderRef"];
  onProgress: ReaderViewModel["handleNonEpubProgress"];
  onSelect: ReaderViewModel["handleSelected"];
}) {
  const readerSettings = useStore(readerSettingsStore, (s) => s.reader);
  if (book.format === "pdf")
    return <PdfReader ref={readerRef} book={book} onProgress={onProgress} onSelect={onSelect} />;
  if (book.format === "article")
    return (
      <ArticleReader
        ref={readerRef}
        book={book}
        settings={readerSettings}
        onProgress={onProgress}
        onSelect={onSelect}
      />
    );
  return <PdfTextView book={book} />;
}

function NonEpubReaderLayout({ vm }: { vm: ReaderViewModel }) {
  const { contentAreaRef, nonEpubReaderRef, handleNonEpubProgress, handleSelected, book } = vm;
  const format = book?.format;
  const pill =
    (format === "pdf" && vm.nonEpubCurPage > 0 ? `第 ${vm.nonEpubCurPage} 页 ` : "") +
    (vm.nonEpubProgress > 0 ? `${vm.nonEpubProgress}%` : "--");
  return (
    <div className="relative h-full">
      {format === "article" && (
        <>
          <HeaderActions>
            <Button
              variant="ghost"
              size="icon-sm"
              aria-label="设置"
              onClick={() => vm.setSettingsOpen(true)}
            >
              <Settings2 />
            </Button>
          </HeaderActions>
          <SettingsSheet
            vm={vm}
            onFontFamily={(fontFamily) => vm.updateSettings({ fontFamily })}
            onFontSize={(fontSize) => vm.updateSettings({ fontSize })}
            tinted={false}
          />
        </>
      )}
      <div ref={contentAreaRef} className="absolute inset-0">
        <div
          className="h-full"
          onMouseDown={() => {
            if (vm.bubble.showActionBar || vm.bubble.visible) vm.closeBubble();
          }}
        >
          {book && (
            <NonEpubView
              book={book}
              readerRef={nonEpubReaderRef}
              onProgress={handleNonEpubProgress}
              onSelect={handleSelected}
            />
          )}
        </div>
        <SelectionBubbleHost vm={vm} sizeElement={contentAreaRef} />
      </div>
      <div
        className="pointer-events-none absolute bottom-4 left-1/2 -translate-x-1/2 rounded-full bg-black/60 px-3 py-1 text-xs text-white"
        data-testid="reader-progress-pill"
      >
        {pill}
      </div>
    </div>
  );
}
