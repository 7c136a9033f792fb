// A book's transcript as the reader shows it: its stored segments grouped into blocks, the
// playback position kept in the settings, and the timecodes of the blocks.
import { getDatabase, readSetting, writeSetting } from "@/database";
import { isDesktopApp } from "@/lib/shell";

export interface TranscriptSegment {
  idx: number;
  startMs: number;
  endMs: number;
  text: string;
  cleanText: string | null;
  paragraph: number | null;
  speakerId: number | null;
}

export interface TranscriptBlock {
  startMs: number;
  endMs: number;
  text: string;
  segIdxStart: number;
  speakerId: number | null;
}

const positionKey = (bookId: string) => `transcript_pos:${bookId}`;

// Consecutive segments of one speaker and one cleaned paragraph form a block; before the
// clean-up has numbered paragraphs every segment stands alone.
export function groupIntoBlocks(segments: readonly TranscriptSegment[]): TranscriptBlock[] {
  const blocks: TranscriptBlock[] = [];
  let open: { key: string; block: TranscriptBlock; parts: string[] } | null = null;
  const close = () => {
    if (open) blocks.push({ ...open.block, text: open.parts.join("") });
  };
  for (const s of segments) {
    const key = `${s.speakerId ?? "-"}|` + (s.paragraph !== null ? `p${s.paragraph}` : `s${s.idx}`);
    const text = s.cleanText !== null && s.cleanText.trim() !== "" ? s.cleanText : s.text;
    if (open && open.key === key) {
      open.parts.push(text);
      open.block.endMs = s.endMs;
      continue;
    }
    close();
    open = {
      key,
      parts: [text],
      block: {
        startMs: s.startMs,
        endMs: s.endMs,
        text: "",
        segIdxStart: s.idx,
        speakerId: s.speakerId,
      },
    };
  }
  close();
  return blocks;
}

export async function loadTranscriptBlocks(bookId: string): Promise<TranscriptBlock[]> {
  if (!isDesktopApp()) return [];
  const db = await getDatabase();
  const rows = await db.select<{
    idx: number;
    start_ms: number;
    end_ms: number;
    text: string;
    clean_text: string | null;
    paragraph: number | null;
    speaker_id: number | null;
  }>(
    "SELECT idx, start_ms, end_ms, text, clean_text, paragraph, speaker_id FROM transcript_segments WHERE book_id = ? ORDER BY idx ASC",
    [bookId],
  );
  return groupIntoBlocks(
    rows.map((r) => ({
      idx: r.idx,
      startMs: r.start_ms,
      endMs: r.end_ms,
      text: r.text,
      cleanText: r.clean_text,
      paragraph: r.paragraph,
      speakerId: r.speaker_id,
    })),
  );
}

// The saved playback position in milliseconds; 0 when none was saved or it is unusable.
export async function getTranscriptPosition(bookId: string): Promise<number> {
  if (!isDesktopApp()) return 0;
  const value = Number(await readSetting(positionKey(bookId)));
  return Number.isFinite(value) && value > 0 ? value : 0;
}

export async function saveTranscriptPosition(bookId: string, ms: number): Promise<void> {
  if (!isDesktopApp()) return;
  await writeSetting(positionKey(bookId), String(Math.round(ms)));
}

// MM:SS; minutes go past 59 instead of adding hours.
export function formatTimecode(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(s / 60))}:${pad(s % 60)}`;
}

// The index of the last block starting at or before the time; -1 before the first block.
export function activeBlockIndex(blocks: readonly TranscriptBlock[], ms: number): number {
  let lo = 0;
  let hi = blocks.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid]!.startMs <= ms) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}
