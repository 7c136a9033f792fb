// A transcript as the page reads it: the stored sentences of a book, with consecutive
// sentences of one speaker and one cleaned paragraph shown as one block.
import { getDatabase } from "@/database";
import { isDesktopApp } from "@/lib/shell";

export interface TranscriptBlock {
  startMs: number;
  endMs: number;
  text: string;
  segIdxStart: number;
  speakerId: number | null;
}

export interface StoredSegment {
  idx: number;
  startMs: number;
  endMs: number;
  text: string;
  cleanText: string | null;
  paragraph: number | null;
  speakerId: number | null;
}

interface SegmentRow {
  idx: number;
  start_ms: number;
  end_ms: number;
  text: string;
  clean_text: string | null;
  paragraph: number | null;
  speaker_id: number | null;
}

// Before the clean-up every sentence has a key of its own; after it, a paragraph's do.
function blockKey(s: StoredSegment): string {
  const speaker = s.speakerId === null ? "-" : String(s.speakerId);
  return `${speaker}|${s.paragraph !== null ? `p${s.paragraph}` : `s${s.idx}`}`;
}

export function groupIntoBlocks(segments: StoredSegment[]): TranscriptBlock[] {
  const blocks: TranscriptBlock[] = [];
  let parts: string[] = [];
  let key: string | null = null;
  const close = () => {
    if (blocks.length > 0 && parts.length > 0) blocks[blocks.length - 1].text = parts.join("");
  };
  for (const s of segments) {
    const text = s.cleanText && s.cleanText.trim() !== "" ? s.cleanText : s.text;
    const k = blockKey(s);
    if (k === key) {
      parts.push(text);
      blocks[blocks.length - 1].endMs = s.endMs;
      continue;
    }
    close();
    key = k;
    parts = [text];
    blocks.push({
      startMs: s.startMs,
      endMs: s.endMs,
      text,
      segIdxStart: s.idx,
      speakerId: s.speakerId,
    });
  }
  close();
  return blocks;
}

// The book's transcript in order; empty outside the desktop shell. A database failure rejects.
export async function loadTranscriptBlocks(bookId: string): Promise<TranscriptBlock[]> {
  if (!isDesktopApp()) return [];
  const db = await getDatabase();
  const rows = await db.select<SegmentRow>(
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
