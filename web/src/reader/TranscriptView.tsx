// A transcribed recording: the player above, the transcript below, following playback. A
// block click seeks there; the playback position is kept per book in the settings.
import {
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type Ref,
} from "react";
import { booksStore } from "@/library/books-store";
import { convertFileSrc, invoke, isDesktopApp } from "@/lib/shell";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { logFailure } from "@/lib/log-failure";
import { bubbleActions, showActionBar } from "./bubble-actions";
import { progressFailed } from "./reading-progress";
import { SelectionBubbleHost } from "./SelectionBubbleHost";
import { selectionInfoIn } from "./selection-rect";
import {
  activeBlockIndex,
  formatTimecode,
  getTranscriptPosition,
  loadTranscriptBlocks,
  saveTranscriptPosition,
  type TranscriptBlock,
} from "./transcript-repository";
import { translationStore } from "./translation-store";

const SAVE_INTERVAL_MS = 3000;
// An active block this close to the list's top or bottom edge is brought to the middle.
const TOP_MARGIN_PX = 56;
const BOTTOM_MARGIN_PX = 36;
const VIDEO_EXTENSIONS = new Set(["mp4", "mov"]);

export const POSITION_NOT_SAVED = "播放位置未能保存";
const positionFailed = logFailure("[reader]", "saving the playback position", POSITION_NOT_SAVED);

export const MEDIA_MISSING_TEXT = "源文件不可用（可能已被移动或删除）——文本仍可阅读，但无法播放。";

export interface TranscriptViewHandle {
  seekTo(ms: number): void;
}

export interface TranscriptViewProps {
  bookId: string;
  initialSeekMs?: number;
  ref?: Ref<TranscriptViewHandle>;
}

function isVideoPath(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && VIDEO_EXTENSIONS.has(path.slice(dot + 1).toLowerCase());
}

// The media's address once the shell admitted the file; null without one, undefined while
// the shell is asked.
function useMediaSource(mediaPath: string | null | undefined): string | null | undefined {
  const wanted = isDesktopApp() && !!mediaPath;
  const [admitted, setAdmitted] = useState<string | null>(null);
  useEffect(() => {
    if (!wanted || !mediaPath) return;
    let current = true;
    // A refusal is not fatal here: the media then reports its own error.
    const admit = () => current && setAdmitted(mediaPath);
    invoke("allow_media_file", { path: mediaPath }).then(admit, admit);
    return () => {
      current = false;
    };
  }, [wanted, mediaPath]);
  if (!wanted || !mediaPath) return null;
  return admitted === mediaPath ? convertFileSrc(mediaPath) : undefined;
}

const TranscriptRow = memo(function TranscriptRow({
  block,
  index,
  active,
  speakerLabel,
  onSeek,
}: {
  block: TranscriptBlock;
  index: number;
  active: boolean;
  speakerLabel: string | null;
  onSeek(ms: number): void;
}) {
  return (
    <div data-block-index={index}>
      {speakerLabel && (
        <div className="mt-5 mb-1 text-xs font-medium text-muted-foreground">{speakerLabel}</div>
      )}
      <div
        data-active={active || undefined}
        className={cn(
          "group cursor-pointer rounded-md px-3 py-2 outline-warning/0 transition-colors hover:bg-muted/60",
          active && "bg-warning/10 outline-1 outline-warning/50 hover:bg-warning/15",
        )}
        onClick={() => {
          // Ending a text selection is not a request to jump.
          const selection = window.getSelection();
          if (selection && !selection.isCollapsed && selection.toString().trim()) return;
          onSeek(block.startMs);
        }}
      >
        <button
          type="button"
          title="跳到这一刻"
          className="mb-1 font-mono text-xs text-muted-foreground tabular-nums hover:text-foreground"
          onClick={(event) => {
            event.stopPropagation();
            onSeek(block.startMs);
          }}
        >
          {formatTimecode(block.startMs)}
        </button>
        <p className="font-serif text-[16.5px] leading-[1.95] whitespace-pre-wrap">{block.text}</p>
      </div>
    </div>
  );
});

export function TranscriptView({ bookId, initialSeekMs, ref }: TranscriptViewProps) {
  const book = useStore(booksStore, (s) => s.books.find((b) => b.id === bookId));
  const bubble = useStore(translationStore, (s) => s.bubble);
  const apiKey = useStore(translationStore, (s) => s.apiKey);
  const mediaPath = book?.mediaPath;
  const source = useMediaSource(mediaPath);
  const video = !!mediaPath && isVideoPath(mediaPath);

  const [blocks, setBlocks] = useState<TranscriptBlock[] | null>(null);
  const [start, setStart] = useState<number | null>(null);
  const [active, setActive] = useState(-1);
  const [mediaFailed, setMediaFailed] = useState(false);

  const rootRef = useRef<HTMLDivElement | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  // The last media element shown; kept after it leaves the page for the final save.
  const mediaRef = useRef<HTMLMediaElement | null>(null);
  const setMedia = useCallback((el: HTMLMediaElement | null) => {
    if (el) mediaRef.current = el;
  }, []);
  const blocksRef = useRef<TranscriptBlock[]>([]);
  const lastSaveAt = useRef<number | null>(null);
  const restored = useRef(false);
  // Set by a restore: the next change of block scrolls to it at once, whatever its place.
  const jumpToActive = useRef(false);

  useEffect(() => {
    void translationStore.getState().loadApiKey();
    return () => translationStore.getState().closeBubble();
  }, []);

  useEffect(() => {
    let current = true;
    // An unreadable transcript or position is logged and the view starts empty, at the start.
    void loadTranscriptBlocks(bookId)
      .catch((e: unknown) => {
        logFailure("[reader]", "reading the transcript")(e);
        return [];
      })
      .then((list) => {
        if (!current) return;
        blocksRef.current = list;
        setBlocks(list);
        const media = mediaRef.current;
        if (media) setActive(activeBlockIndex(list, media.currentTime * 1000));
      });
    void getTranscriptPosition(bookId)
      .catch((e: unknown) => {
        logFailure("[reader]", "reading the playback position")(e);
        return 0;
      })
      .then((saved) => {
        if (current)
          setStart(initialSeekMs !== undefined && initialSeekMs > 0 ? initialSeekMs : saved);
      });
    return () => {
      current = false;
    };
    // The start position is taken once per view.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bookId]);

  // Once both the media's length and the start position are known.
  const restore = useCallback(() => {
    const media = mediaRef.current;
    if (restored.current || start === null || !media || !Number.isFinite(media.duration)) return;
    restored.current = true;
    // A position in the last second would end playback at once; it starts over instead.
    if (start > 0 && start / 1000 < media.duration - 1) {
      media.currentTime = start / 1000;
      jumpToActive.current = true;
      setActive(activeBlockIndex(blocksRef.current, start));
    }
  }, [start]);
  useEffect(restore, [restore, source]);

  useLayoutEffect(() => {
    const list = listRef.current;
    const row = list?.querySelector<HTMLElement>(`[data-block-index="${active}"]`);
    if (!list || !row) return;
    if (jumpToActive.current) {
      jumpToActive.current = false;
      const frame = requestAnimationFrame(() => row.scrollIntoView({ block: "center" }));
      return () => cancelAnimationFrame(frame);
    }
    const box = row.getBoundingClientRect();
    const area = list.getBoundingClientRect();
    if (box.top - area.top < TOP_MARGIN_PX || area.bottom - box.bottom < BOTTOM_MARGIN_PX)
      row.scrollIntoView({ behavior: "smooth", block: "center" });
  }, [active, blocks]);

  const seekTo = useCallback((ms: number) => {
    const media = mediaRef.current;
    if (!media || !media.isConnected) return;
    media.currentTime = ms / 1000;
    // Playing is asked for once the seek landed: a play asked for while the media engine
    // still seeks can leave it waiting for data it already holds.
    // A play refused (a pause came first) leaves the media paused, as the user left it.
    const play = () => void media.play().catch(() => {});
    if (media.seeking) media.addEventListener("seeked", play, { once: true });
    else play();
  }, []);
  useImperativeHandle(ref, () => ({ seekTo }), [seekTo]);

  const onTimeUpdate = useCallback(() => {
    const media = mediaRef.current;
    if (!media) return;
    const ms = media.currentTime * 1000;
    setActive(activeBlockIndex(blocksRef.current, ms));
    const now = Date.now();
    if (lastSaveAt.current !== null && now - lastSaveAt.current <= SAVE_INTERVAL_MS) return;
    lastSaveAt.current = now;
    saveTranscriptPosition(bookId, ms).catch(positionFailed);
    if (Number.isFinite(media.duration) && media.duration > 0)
      booksStore
        .getState()
        .saveProgress(bookId, {
          progressPercent: Math.round((media.currentTime / media.duration) * 100),
          lastReadAt: now,
        })
        .catch(progressFailed);
  }, [bookId]);

  useEffect(
    () => () => {
      const media = mediaRef.current;
      if (media && media.currentTime > 0)
        saveTranscriptPosition(bookId, media.currentTime * 1000).catch(positionFailed);
    },
    [bookId],
  );

  const onMouseUp = useCallback(() => {
    const root = rootRef.current;
    const info = root && selectionInfoIn(root, "");
    if (!info) return;
    showActionBar(info);
  }, []);
  const closeBubble = useCallback(() => translationStore.getState().closeBubble(), []);
  const bubbleHost = {
    bubble,
    closeBubble,
    ...bubbleActions({ book, bubble, apiKey, variant: "transcript" }),
  };

  const playable = source !== null && !mediaFailed;
  const mediaProps = {
    ref: setMedia,
    src: source ?? undefined,
    controls: true,
    preload: "metadata",
    onLoadedMetadata: restore,
    onDurationChange: restore,
    onTimeUpdate,
    onError: () => setMediaFailed(true),
  } as const;

  return (
    <div ref={rootRef} className="relative flex h-full flex-col">
      <div className="shrink-0 border-b border-border/50">
        {!playable ? (
          <p role="alert" className="bg-warning/10 px-6 py-3 text-sm text-warning">
            {MEDIA_MISSING_TEXT}
          </p>
        ) : source === undefined ? null : video ? (
          <video {...mediaProps} className="block max-h-[40vh] w-full bg-black" />
        ) : (
          <audio {...mediaProps} className="block w-full px-6 py-3" />
        )}
      </div>
      <div
        ref={listRef}
        className="min-h-0 flex-1 overflow-y-auto"
        onMouseUp={onMouseUp}
        onMouseDown={() => {
          if (bubble.showActionBar || bubble.visible) closeBubble();
        }}
      >
        {blocks === null ? (
          <p className="p-8 text-center text-sm text-muted-foreground">加载中…</p>
        ) : blocks.length === 0 ? (
          <p className="p-8 text-center text-sm text-muted-foreground">
            转写尚未完成，完成后即可在此阅读。
          </p>
        ) : (
          <div className="mx-auto flex max-w-[680px] flex-col gap-1 px-6 py-6">
            {blocks.map((block, i) => (
              <TranscriptRow
                key={block.segIdxStart}
                block={block}
                index={i}
                active={i === active}
                speakerLabel={
                  block.speakerId !== null &&
                  (i === 0 || blocks[i - 1]?.speakerId !== block.speakerId)
                    ? `说话人 ${block.speakerId + 1}`
                    : null
                }
                onSeek={seekTo}
              />
            ))}
          </div>
        )}
      </div>
      <SelectionBubbleHost vm={bubbleHost} sizeElement={rootRef} />
    </div>
  );
}
