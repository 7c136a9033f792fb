// A transcript's blocks, read once per book, the one playing, and the list following it: a
// change of block brings its row to the middle when it nears an edge, and the first change
// after a jump centres its row at once.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { logFailure } from "@/lib/log-failure";
import {
  activeBlockIndex,
  loadTranscriptBlocks,
  type TranscriptBlock,
} from "./transcript-repository";

// An active block this close to the list's top or bottom edge is brought to the middle.
const TOP_MARGIN_PX = 56;
const BOTTOM_MARGIN_PX = 36;

export interface TranscriptBlocks {
  // Null while they load.
  blocks: TranscriptBlock[] | null;
  active: number;
  // The block at a place in the recording is the one playing.
  follow(ms: number): void;
  // The same, its row scrolled to at once, whatever its place.
  jumpTo(ms: number): void;
}

export function useTranscriptBlocks(
  bookId: string,
  mediaRef: RefObject<HTMLMediaElement | null>,
  listRef: RefObject<HTMLDivElement | null>,
): TranscriptBlocks {
  const [blocks, setBlocks] = useState<TranscriptBlock[] | null>(null);
  const [active, setActive] = useState(-1);
  const blocksRef = useRef<TranscriptBlock[]>([]);
  const jumpToActive = useRef(false);

  useEffect(() => {
    let current = true;
    // An unreadable transcript is logged and the view starts empty.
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
    return () => {
      current = false;
    };
  }, [bookId, mediaRef]);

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
  }, [active, blocks, listRef]);

  const follow = useCallback(
    (ms: number) => setActive(activeBlockIndex(blocksRef.current, ms)),
    [],
  );
  const jumpTo = useCallback(
    (ms: number) => {
      jumpToActive.current = true;
      follow(ms);
    },
    [follow],
  );
  return { blocks, active, follow, jumpTo };
}
