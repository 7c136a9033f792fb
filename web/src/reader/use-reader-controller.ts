// The state and actions of one open book that the reader layouts show. One controller per
// reader page and book: another book gets a fresh one.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { getSiliconFlowKey, setSiliconFlowKey } from "@/ai/api-keys";
import { bookSourceFor, booksStore } from "@/library/books-store";
import type { ImportSource, LibraryBook, ReaderSettings } from "@/library/types";
import { useStore } from "@/lib/store";
import { parsePosition } from "./positions";
import { readerChromeStore } from "./reader-chrome-store";
import { useReaderKeyboard } from "./reader-keyboard";
import { readerSettingsStore } from "./reader-settings-store";
import { READER_BACKGROUND, READER_FOREGROUND } from "./reader-theme";
import { epubProgressSaver, useReadingProgress } from "./reading-progress";
import { useReadingTime } from "./reading-time";
import { findActiveTocHref, findActiveTocLabel } from "./toc";
import { translationStore, type BubbleState } from "./translation-store";
import type { ReaderLocation, SelectionInfo } from "./types";

const SETTINGS_CLOSE_AFTER_SAVE_MS = 1000;
// Where the reader stands before any view has reported a location.
const NO_LOCATION: ReaderLocation | null = null;

export interface ReaderShell {
  onClose(): void;
}

export interface ReaderViewModel {
  book: LibraryBook | undefined;
  source: ImportSource | null;
  updateSettings(patch: Partial<ReaderSettings>): void;
  fontFamily: string;
  fontSize: number;
  handleFontFamily(family: string): void;
  handleFontSize(size: number): void;
  settingsOpen: boolean;
  setSettingsOpen(open: boolean): void;
  apiKeyDraft: string;
  setApiKeyDraft(text: string): void;
  proxyTokenDraft: string;
  setProxyTokenDraft(text: string): void;
  handleSaveApiKey(): Promise<boolean>;
  handleSaveProxyToken(): Promise<boolean>;
  tocOpen: boolean;
  setTocOpen(open: boolean | ((open: boolean) => boolean)): void;
  location: ReaderLocation | null;
  activeHref: string | null;
  chapterLabel: string;
  themeBg: string;
  themeFg: string;
  immersive: boolean;
  setImmersive(on: boolean): void;
  bubble: BubbleState;
  handleSelected(selection: SelectionInfo): void;
  closeBubble(): void;
  nonEpubProgress: number;
  nonEpubCurPage: number;
  handleNonEpubProgress(position: string, percent: number): void;
}

// A failed settings write keeps the chosen value for this page; the store has it already.
const ignoreFailure = (work: Promise<unknown>) => void work.catch(() => {});

export function useReaderController(bookId: string, shell: ReaderShell): ReaderViewModel {
  const book = useStore(booksStore, (s) => s.books.find((b) => b.id === bookId));
  const readerSettings = useStore(readerSettingsStore, (s) => s.reader);
  const apiKey = useStore(translationStore, (s) => s.apiKey);
  const bubble = useStore(translationStore, (s) => s.bubble);

  // Decided once per book: a plain browser can open an EPUB only from the file just picked.
  const [sourceOf, setSourceOf] = useState<{ id: string; source: ImportSource | null } | null>(
    null,
  );
  let decided = sourceOf;
  if (book && decided?.id !== book.id) {
    decided = { id: book.id, source: book.format === "epub" ? bookSourceFor(book) : null };
    setSourceOf(decided);
  }
  const source = decided?.source ?? null;

  const { handleProgress } = useReadingProgress(book);
  const [nonEpubProgress, setNonEpubProgress] = useState(0);
  const [nonEpubCurPage, setNonEpubCurPage] = useState(1);
  const handleNonEpubProgress = useCallback(
    (position: string, percent: number) => {
      setNonEpubProgress(percent);
      const parsed = parsePosition(position);
      if (parsed.type === "page") setNonEpubCurPage(parsed.page);
      handleProgress(position, percent);
    },
    [handleProgress],
  );

  const [immersive, setImmersive] = useState(false);
  const [tocOpen, setTocOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);

  const [apiKeyDraft, setApiKeyDraft] = useState(apiKey);
  // A key that reaches the store replaces the draft.
  const [draftOf, setDraftOf] = useState(apiKey);
  if (draftOf !== apiKey) {
    setDraftOf(apiKey);
    setApiKeyDraft(apiKey);
  }
  const [proxyTokenDraft, setProxyTokenDraft] = useState("");
  useEffect(() => {
    void translationStore.getState().loadApiKey();
    getSiliconFlowKey().then(
      (key) => key && setProxyTokenDraft(key),
      () => {},
    );
    ignoreFailure(readerSettingsStore.getState().load());
  }, []);

  const settingsTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (settingsTimer.current !== null) clearTimeout(settingsTimer.current);
    },
    [],
  );

  const handleSaveApiKey = useCallback(async () => {
    try {
      await translationStore.getState().setApiKey(apiKeyDraft);
    } catch (e) {
      console.error("[reader] 保存 DeepSeek API Key 失败:", e);
      toast.error("保存失败：无法写入 Keychain");
      return false;
    }
    if (settingsTimer.current !== null) clearTimeout(settingsTimer.current);
    settingsTimer.current = setTimeout(() => setSettingsOpen(false), SETTINGS_CLOSE_AFTER_SAVE_MS);
    return true;
  }, [apiKeyDraft]);

  const handleSaveProxyToken = useCallback(async () => {
    try {
      await setSiliconFlowKey(proxyTokenDraft);
      return true;
    } catch (e) {
      console.error("[reader] 保存硅基流动 API Key 失败:", e);
      toast.error("保存失败：无法写入 Keychain");
      return false;
    }
  }, [proxyTokenDraft]);

  const updateSettings = useCallback((patch: Partial<ReaderSettings>) => {
    ignoreFailure(readerSettingsStore.getState().update(patch));
  }, []);

  const handleSelected = useCallback((s: SelectionInfo) => {
    translationStore.getState().setBubble({
      showActionBar: true,
      visible: false,
      x: s.x,
      y: s.y,
      yBottom: s.yBottom,
      selectedText: s.selectedText,
      cfiRange: s.cfiRange,
      contextSentence: s.contextSentence,
      result: null,
      loading: false,
      error: null,
      savedId: null,
    });
  }, []);
  const closeBubble = useCallback(() => translationStore.getState().closeBubble(), []);

  // The EPUB view reports its location; until it is part of the reader there is none, and
  // neither chapter time nor EPUB progress is recorded.
  const location = NO_LOCATION;
  const activeHref = location ? findActiveTocHref(book?.toc, location.href) : null;
  const chapterLabel = location ? findActiveTocLabel(book?.toc, location.href) : "";
  const { onLocationChange } = useReadingTime(activeHref, book?.id);
  const cfi = location?.cfi;
  useEffect(() => {
    if (cfi !== undefined) {
      onLocationChange();
      closeBubble();
    }
  }, [cfi, onLocationChange, closeBubble]);
  const saveProgress = useStore(booksStore, (s) => s.saveProgress);
  epubProgressSaver(
    location,
    book?.id,
    chapterLabel,
    saveProgress,
    book?.progress?.progressPercent,
  );

  // No page view turns pages yet; the keys are still taken so they do not scroll the page.
  const goNext = useCallback(() => {}, []);
  const goPrev = goNext;

  useReaderKeyboard({
    goNext,
    goPrev,
    onClose: shell.onClose,
    tocOpen,
    setTocOpen,
    settingsOpen,
    immersive,
    setImmersive,
    bubble,
    closeBubble,
  });

  // Immersive mode ends with the reader.
  useEffect(() => {
    readerChromeStore.getState().setImmersive(immersive);
  }, [immersive]);
  useEffect(() => () => readerChromeStore.getState().setImmersive(false), []);

  return {
    book,
    source,
    updateSettings,
    fontFamily: readerSettings.fontFamily,
    fontSize: readerSettings.fontSize,
    handleFontFamily: (fontFamily) => updateSettings({ fontFamily }),
    handleFontSize: (fontSize) => updateSettings({ fontSize }),
    settingsOpen,
    setSettingsOpen,
    apiKeyDraft,
    setApiKeyDraft,
    proxyTokenDraft,
    setProxyTokenDraft,
    handleSaveApiKey,
    handleSaveProxyToken,
    tocOpen,
    setTocOpen,
    location,
    activeHref,
    chapterLabel,
    themeBg: READER_BACKGROUND,
    themeFg: READER_FOREGROUND,
    immersive,
    setImmersive,
    bubble,
    handleSelected,
    closeBubble,
    nonEpubProgress,
    nonEpubCurPage,
    handleNonEpubProgress,
  };
}
