// The books store's transcription runs: the path chosen, the progress shown, the
// 15-minute watchdog (fake timers) and what a run leaves in the store, with a stand-in
// transcriber.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { libraryBook } from "../../test/books";
import { booksStore, provideTranscriber, TRANSCRIBE_WATCHDOG_MS } from "./books-store";
import type { LibraryBook } from "./types";

type ProgressHandler = (payload: unknown) => void;

interface Run {
  kind: "local" | "podcast";
  book: LibraryBook;
  progress: ProgressHandler;
  mediaPath?: (path: string) => void;
  resolve: () => void;
  reject: (e: unknown) => void;
}
const runs: Run[] = [];

const start =
  (kind: Run["kind"]) =>
  (book: LibraryBook, progress: ProgressHandler, mediaPath?: (path: string) => void) =>
    new Promise<void>((resolve, reject) =>
      runs.push({ kind, book, progress, mediaPath, resolve, reject }),
    );
// The events here carry their own percentage and label.
provideTranscriber({
  transcribeLocalMedia: start("local"),
  transcribePodcast: start("podcast"),
  describeProgress: (payload) => payload as { phase: string; percent: number; label: string },
});

const initial = booksStore.getState();
const state = () => booksStore.getState();
const podcast = libraryBook("p", {
  format: "transcript",
  sourceUrl: "https://e.example/episode/1",
});
const video = libraryBook("v", { format: "transcript", mediaPath: "/m/v.mp4" });

beforeEach(() => {
  vi.useFakeTimers();
  runs.length = 0;
  booksStore.setState({ ...initial, books: [podcast, video] });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("running a transcription", () => {
  it("follows a podcast run's progress and marks the book ready with its media", async () => {
    booksStore.setState({ transcribeErrors: new Map([["p", "上次失败"]]) });
    const done = state().runTranscription(podcast);
    expect(state().transcribeErrors.has("p")).toBe(false);
    expect(state().transcribeProgress.get("p")).toEqual({
      phase: "extract",
      percent: 3,
      label: "准备中…",
    });
    expect(runs.map((r) => r.kind)).toEqual(["podcast"]);

    const run = runs[0]!;
    const polling = { phase: "asr_polling", percent: 55, label: "云端识别中…" };
    run.progress(polling);
    expect(state().transcribeProgress.get("p")).toEqual(polling);
    // A phase without a percentage keeps the previous one.
    run.progress({ phase: "asr_sentence", percent: -1, label: "转写中…已 7 句" });
    expect(state().transcribeProgress.get("p")).toEqual({
      phase: "asr_sentence",
      percent: 55,
      label: "转写中…已 7 句",
    });

    run.mediaPath?.("/cache/transcribe/k/audio.mp3");
    run.resolve();
    await done;
    expect(state().books[0]).toMatchObject({
      mediaPath: "/cache/transcribe/k/audio.mp3",
      transcriptReady: true,
    });
    expect(state().transcribingIds.size + state().transcribeProgress.size).toBe(0);
    expect(state().transcribeErrors.size).toBe(0);
  });

  it("takes the local path for a file, and for a book with neither file nor page", async () => {
    void state().runTranscription(video);
    void state().runTranscription(libraryBook("n", { format: "transcript" }));
    void state().runTranscription(
      libraryBook("m", { format: "transcript", mediaPath: "/a.mp3", sourceUrl: "https://x" }),
    );
    expect(runs.map((r) => [r.book.id, r.kind])).toEqual([
      ["v", "local"],
      ["n", "local"],
      ["m", "local"],
    ]);
  });

  it("records a failed run's text and starts nothing for a book already waiting", async () => {
    const first = state().runTranscription(video);
    await state().runTranscription(video);
    await state().retryTranscription("v");
    expect(runs).toHaveLength(1);
    runs[0]!.reject("下载音频失败：HTTP 404");
    await expect(first).resolves.toBeUndefined();
    expect(state().transcribeErrors.get("v")).toBe("下载音频失败：HTTP 404");
    expect(state().transcribingIds.size + state().transcribeProgress.size).toBe(0);
    expect(state().books[1]!.transcriptReady).toBeUndefined();
  });
});

describe("the watchdog", () => {
  it("gives up after 15 minutes without progress; every event restarts it", async () => {
    let ended = false;
    void state()
      .runTranscription(video)
      .then(() => (ended = true));
    await vi.advanceTimersByTimeAsync(TRANSCRIBE_WATCHDOG_MS - 1);
    runs[0]!.progress({ phase: "asr_polling", percent: 55, label: "云端识别中…" });
    await vi.advanceTimersByTimeAsync(TRANSCRIBE_WATCHDOG_MS - 1);
    expect(ended).toBe(false);
    expect(state().transcribingIds.has("v")).toBe(true);

    await vi.advanceTimersByTimeAsync(1);
    expect(ended).toBe(true);
    expect(state().transcribeErrors.get("v")).toBe("转写长时间无进度，已中止等待，请重试");
    expect(state().transcribingIds.size + state().transcribeProgress.size).toBe(0);

    // The native run goes on: its late events and its end change nothing here.
    runs[0]!.progress({ phase: "writing", percent: 98, label: "写入中…" });
    runs[0]!.resolve();
    await flush();
    expect(state().transcribeProgress.size).toBe(0);
    expect(state().books[1]!.transcriptReady).toBeUndefined();
    expect(state().transcribeErrors.get("v")).toBe("转写长时间无进度，已中止等待，请重试");
    // A new run is allowed (the native side refuses it while the first one holds the file).
    void state().runTranscription(video);
    expect(runs).toHaveLength(2);
    expect(state().transcribeErrors.has("v")).toBe(false);
  });

  // Vitest fails the run on an unhandled rejection.
  it("swallows a run's rejection that comes after the watchdog", async () => {
    void state().runTranscription(video);
    await vi.advanceTimersByTimeAsync(TRANSCRIBE_WATCHDOG_MS);
    runs[0]!.reject(new Error("late"));
    await flush();
    expect(state().transcribeErrors.get("v")).toBe("转写长时间无进度，已中止等待，请重试");
  });

  it("stops with the run: no timer is left behind", async () => {
    void state().runTranscription(video);
    runs[0]!.resolve();
    await flush();
    expect(vi.getTimerCount()).toBe(0);
  });
});
