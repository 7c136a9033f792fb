// A book's transcript rows and playback position through the real bridge.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { emptyLibrary, insertBook, insertRow } from "../../test/library-db";
import {
  getTranscriptPosition,
  loadTranscriptBlocks,
  saveTranscriptPosition,
} from "./transcript-repository";

beforeAll(async () => {
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

beforeEach(async () => {
  await emptyLibrary();
  await insertBook("t1", { format: "transcript" });
});

describe("transcript rows", () => {
  it("groups the book's segments in index order", async () => {
    const segment = (idx: number, paragraph: number | null, speaker: number | null) =>
      insertRow("transcript_segments", {
        book_id: "t1",
        idx,
        start_ms: idx * 1000,
        end_ms: idx * 1000 + 800,
        text: `s${idx}`,
        clean_text: paragraph === null ? null : `c${idx}`,
        paragraph,
        speaker_id: speaker,
      });
    await segment(2, 1, 0);
    await segment(0, 0, 0);
    await segment(1, 0, 0);
    await segment(3, null, null);
    expect(await loadTranscriptBlocks("t1")).toEqual([
      { startMs: 0, endMs: 1800, text: "c0c1", segIdxStart: 0, speakerId: 0 },
      { startMs: 2000, endMs: 2800, text: "c2", segIdxStart: 2, speakerId: 0 },
      { startMs: 3000, endMs: 3800, text: "s3", segIdxStart: 3, speakerId: null },
    ]);
    expect(await loadTranscriptBlocks("none")).toEqual([]);
  });

  it("keeps the position as whole milliseconds and reads unusable values as 0", async () => {
    expect(await getTranscriptPosition("t1")).toBe(0);
    await saveTranscriptPosition("t1", 61500.6);
    const db = await getDatabase();
    expect(
      await db.select("SELECT value FROM settings WHERE key = ?", ["transcript_pos:t1"]),
    ).toEqual([{ value: "61501" }]);
    expect(await getTranscriptPosition("t1")).toBe(61501);
    for (const bad of ["-5", "abc", ""]) {
      await db.execute("UPDATE settings SET value = ? WHERE key = ?", [bad, "transcript_pos:t1"]);
      expect(await getTranscriptPosition("t1")).toBe(0);
    }
  });
});
