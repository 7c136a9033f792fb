// The state and actions of one open book that the reader layouts show. One controller per
// reader page and book: another book gets a fresh one.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { bookSourceFor, booksStore } from "@/library/books-store";
import type { ImportSource, LibraryBook, ReaderSettings } from "@/library/types";
import { useStore } from "@/lib/store";
import { logFailure } from "@/lib/log-failure";
import { bubbleActions, showActionBar, type BubbleActions } from "./bubble-actions";
import { epubLayoutGuards } from "./epub-layout-guards";
import { parsePosition } from "./positions";
import {
  coverPhaseTimer,
  NAV_POINTER_FRACTION,
  useReaderChromeState,
  type CoverPhase,
  type ReaderChromeState,
} from "./reader-chrome";
import { readerChromeStore } from "./reader-chrome-store";
import { useReaderKeyboard } from "./reader-keyboard";
import { readerSettingsStore } from "./reader-settings-store";
import { READER_BACKGROUND, READER_FOREGROUND } from "./reader-theme";
import { epubProgressSaver, useReadingProgress } from "./reading-progress";
import { useReadingTime } from "./reading-time";
import { findActiveTocHref, findActiveTocLabel } from "./toc";
import { translationStore, type BubbleState } from "./translation-store";
import type { NonEpubReaderHandle, ReaderLocation, SelectionInfo } from "./types";
import { useEpubRendition } from "./use-epub-rendition";
import { useSavedHighlights } from "./use-saved-highlights";
import { useServiceKeyDrafts, type ServiceKeyDrafts } from "./use-service-key-drafts";

export interface ReaderShell {
  onClose(): void;
}

export interface ReaderViewModel extends ReaderChromeState, BubbleActions, ServiceKeyDrafts {
  book: LibraryBook | undefined;
  source: ImportSource | null;
  updateSettings(patch: Partial<ReaderSettings>): void;
  fontFamily: string;
  fontSize: number;
  handleFontFamily(family: string): void;
  handleFontSize(size: number): void;
  settingsOpen: boolean;
  setSettingsOpen(open: boolean): void;
  tocOpen: boolean;
  setTocOpen(open: boolean | ((open: boolean) => boolean)): void;
  displayToAnchor(href: string): void;
  containerRef: React.RefObject<HTMLDivElement | null>;
  ready: boolean;
  error: string | null;
  location: ReaderLocation | null;
  // The book's pages run right to left: its left side turns forward.
  rightToLeft: boolean;
  activeHref: string | null;
  chapterLabel: string;
  goNext(): void;
  goPrev(): void;
  themeBg: string;
  themeFg: string;
  coverPhase: CoverPhase;
  isResizing: boolean;
  immersive: boolean;
  setImmersive(on: boolean): void;
  readerAreaRef: React.RefObject<HTMLDivElement | null>;
  contentAreaRef: React.RefObject<HTMLDivElement | null>;
  bubble: BubbleState;
  handleSelected(selection: SelectionInfo): void;
  closeBubble(): void;
  nonEpubReaderRef: React.RefObject<NonEpubReaderHandle | null>;
  nonEpubProgress: number;
  nonEpubCurPage: number;
  handleNonEpubProgress(position: string, percent: number): void;
}

// A failed settings write keeps the chosen value for this page; the store has it already.
const settingsFailed = logFailure("[reader]", "reading or writing the reader settings");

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
  const nonEpubReaderRef = useRef<NonEpubReaderHandle | null>(null);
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

  const keyDrafts = useServiceKeyDrafts(setSettingsOpen);
  useEffect(() => {
    void readerSettingsStore.getState().load().catch(settingsFailed);
  }, []);

  const updateSettings = useCallback((patch: Partial<ReaderSettings>) => {
    void readerSettingsStore.getState().update(patch).catch(settingsFailed);
  }, []);

  const handleSelected = useCallback((s: SelectionInfo) => showActionBar(s), []);
  const closeBubble = useCallback(() => translationStore.getState().closeBubble(), []);

  const chrome = useReaderChromeState();
  const { showNav, scheduleHide } = chrome;
  const onFrameMouseMove = useCallback(
    (yFraction: number) => (yFraction > NAV_POINTER_FRACTION ? showNav() : scheduleHide()),
    [showNav, scheduleHide],
  );

  // The rendition measures selections in its container; the bubble stands on the whole stage.
  const readerAreaRef = useRef<HTMLDivElement | null>(null);
  const contentAreaRef = useRef<HTMLDivElement | null>(null);
  // Set once the rendition is there (its container element comes with it).
  const renditionContainer = useRef<RefObject<HTMLDivElement | null> | null>(null);
  const onEpubSelected = useCallback(
    (s: SelectionInfo) => {
      const container = renditionContainer.current?.current?.getBoundingClientRect();
      const stage = readerAreaRef.current?.getBoundingClientRect();
      const left = container && stage ? container.left - stage.left : 0;
      const top = container && stage ? container.top - stage.top : 0;
      handleSelected({ ...s, x: s.x + left, y: s.y + top, yBottom: s.yBottom + top });
    },
    [handleSelected],
  );
  const toggleImmersive = useCallback(() => setImmersive((on) => !on), []);

  const rendition = useEpubRendition(
    source,
    book?.progress?.cfiPosition,
    onFrameMouseMove,
    readerSettingsStore.getState().reader.fontFamily,
    onEpubSelected,
    toggleImmersive,
    closeBubble,
    closeBubble,
  );
  const { containerRef, ready, error, location, addHighlight } = rendition;
  useLayoutEffect(() => {
    renditionContainer.current = containerRef;
  }, [containerRef]);

  const actions = bubbleActions({ book, bubble, apiKey, addHighlight });

  // One page turn at a time: presses while a turn runs are dropped.
  const turning = useRef(false);
  const { next, prev } = rendition;
  const turn = useCallback((go: () => Promise<void>) => {
    if (turning.current) return;
    turning.current = true;
    go()
      // A turn the rendition cannot make leaves the page shown.
      .catch(() => {})
      .finally(() => {
        turning.current = false;
      });
  }, []);
  const goNext = useCallback(() => turn(next), [turn, next]);
  const goPrev = useCallback(() => turn(prev), [turn, prev]);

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

  useSavedHighlights(ready, book?.id, addHighlight);

  // Stored settings apply once both they and the book are there.
  const settingsLoaded = useStore(readerSettingsStore, (s) => s.loaded);
  const { setFontFamily, setFontSize } = rendition;
  useEffect(() => {
    if (!ready || !settingsLoaded) return;
    const { fontFamily, fontSize } = readerSettingsStore.getState().reader;
    setFontFamily(fontFamily);
    setFontSize(fontSize);
  }, [ready, settingsLoaded, setFontFamily, setFontSize]);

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
    rightToLeft: rendition.rightToLeft,
  });

  // eslint-disable-next-line react-hooks/refs -- a hook: it reads the refs in its effects only
  const { isResizing } = epubLayoutGuards({
    ready,
    format: book?.format,
    containerRef,
    readerAreaRef,
    reflowNow: rendition.reflowNow,
  });
  const coverPhase = coverPhaseTimer(ready, error);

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
    handleFontFamily: (fontFamily) => {
      setFontFamily(fontFamily);
      updateSettings({ fontFamily });
    },
    handleFontSize: (fontSize) => {
      setFontSize(fontSize);
      updateSettings({ fontSize });
    },
    settingsOpen,
    setSettingsOpen,
    ...keyDrafts,
    tocOpen,
    setTocOpen,
    displayToAnchor: (href) => void rendition.displayToAnchor(href),
    containerRef,
    ready,
    error,
    location,
    rightToLeft: rendition.rightToLeft,
    activeHref,
    chapterLabel,
    goNext,
    goPrev,
    themeBg: READER_BACKGROUND,
    themeFg: READER_FOREGROUND,
    coverPhase,
    isResizing,
    immersive,
    setImmersive,
    ...chrome,
    readerAreaRef,
    contentAreaRef,
    bubble,
    ...actions,
    handleSelected,
    closeBubble,
    nonEpubReaderRef,
    nonEpubProgress,
    nonEpubCurPage,
    handleNonEpubProgress,
  };
}
