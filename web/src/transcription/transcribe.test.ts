// One transcription through the page library, with the native commands, the key store,
// the episode resolver and the clean-up stood in: what is called, in which order, and what
// a failure of each part does.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { libraryBook } from "../../test/books";
import { NO_MEDIA, NO_SPEECH_KEY, transcribeLocalMedia, transcribePodcast } from "./transcribe";

const m = vi.hoisted(() => ({
  desktop: true,
  key: "sk-speech",
  answer: null as unknown,
  failInvoke: null as string | null,
  failUpdate: false,
  failCleanup: false,
  handler: null as ((event: { payload: unknown }) => void) | null,
  log: [] as unknown[][],
}));

vi.mock("@/lib/shell", () => ({
  isDesktopApp: () => m.desktop,
  listen: async (event: string, handler: (e: { payload: unknown }) => void) => {
    m.log.push(["listen", event]);
    m.handler = handler;
    return () => m.log.push(["unlisten"]);
  },
  invoke: async (command: string, args: unknown) => {
    m.log.push(["invoke", command, args]);
    // The native run reports while it works.
    for (const payload of [
      { bookId: "b", phase: "asr" },
      { bookId: "other", phase: "asr" },
      { phase: "done" },
    ])
      m.handler?.({ payload });
    if (m.failInvoke) throw m.failInvoke;
    return m.answer;
  },
}));
vi.mock("@/ai/api-keys", () => ({ getDashScopeKey: async () => m.key }));
vi.mock("@/database", () => ({
  getDatabase: async () => ({
    execute: async (sql: string, values: unknown[]) => {
      m.log.push(["sql", sql, values]);
      if (m.failUpdate) throw new Error("database is locked");
    },
  }),
}));
vi.mock("@/import/article/podcast", () => ({
  resolvePodcastEpisode: async (url: string) => {
    m.log.push(["resolve", url]);
    return { episodeUrl: url, audioUrl: "https://cdn.example/ep.mp3?t=1" };
  },
}));
vi.mock("./cleanup", () => ({
  cleanTranscript: async (bookId: string, segments: unknown[]) => {
    m.log.push(["clean", bookId, segments.length]);
    if (m.failCleanup) throw new Error("Database not loaded: sqlite:ostrelume.db");
  },
}));

const SEGMENTS = [{ idx: 0, beginMs: 0, endMs: 1200, text: "你好", speakerId: 0 }];
const video = libraryBook("b", { format: "transcript", mediaPath: "/m/v.mp4" });
const episode = libraryBook("b", {
  format: "transcript",
  sourceUrl: "https://e.example/episode/1",
});

let seen: unknown[];
const progress = (payload: unknown) => seen.push(payload);

beforeEach(() => {
  Object.assign(m, {
    desktop: true,
    key: "sk-speech",
    failInvoke: null,
    failUpdate: false,
    failCleanup: false,
    handler: null,
    log: [],
  });
  seen = [];
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("a local media file", () => {
  it("passes on the book's events, then cleans the transcript, then stops listening", async () => {
    m.answer = SEGMENTS;
    await transcribeLocalMedia(video, progress);
    expect(m.log).toEqual([
      ["listen", "transcribe-progress"],
      [
        "invoke",
        "transcribe_media",
        { input: { bookId: "b", mediaPath: "/m/v.mp4", key: "sk-speech" } },
      ],
      ["clean", "b", 1],
      ["unlisten"],
    ]);
    expect(seen).toEqual([{ bookId: "b", phase: "asr" }, { phase: "done" }]);
  });

  it("keeps the raw transcript when the clean-up fails", async () => {
    m.answer = SEGMENTS;
    m.failCleanup = true;
    await expect(transcribeLocalMedia(video, progress)).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith(
      "[transcription] 清洗跳过，沿用原始转写：",
      expect.any(Error),
    );
  });

  it("passes the native error on and still stops listening", async () => {
    m.failInvoke = "该文件正在转写中，请等当前任务完成后再试";
    await expect(transcribeLocalMedia(video, progress)).rejects.toBe(m.failInvoke);
    expect(m.log.at(-1)).toEqual(["unlisten"]);
  });

  it.each([
    ["without a speech key", { key: "" }, video, NO_SPEECH_KEY],
    [
      "for a transcript book without a file",
      {},
      libraryBook("b", { format: "transcript" }),
      NO_MEDIA,
    ],
  ])("fails before listening %s", async (_what, patch, book, text) => {
    Object.assign(m, patch);
    await expect(transcribeLocalMedia(book, progress)).rejects.toThrow(text);
    expect(m.log).toEqual([]);
  });

  it("does nothing outside the shell or for another format", async () => {
    await transcribeLocalMedia(libraryBook("e"), progress);
    m.desktop = false;
    await transcribeLocalMedia(libraryBook("n", { format: "transcript" }), progress);
    expect(m.log).toEqual([]);
  });
});

describe("a podcast episode", () => {
  it("resolves the page again, transcribes its audio and stores the downloaded file", async () => {
    m.answer = { segments: SEGMENTS, mediaPath: "/cache/transcribe/k/audio.mp3" };
    const paths: string[] = [];
    await transcribePodcast(episode, progress, (p) => paths.push(p));
    expect(m.log).toEqual([
      ["resolve", "https://e.example/episode/1"],
      ["listen", "transcribe-progress"],
      [
        "invoke",
        "transcribe_remote",
        { input: { bookId: "b", audioUrl: "https://cdn.example/ep.mp3?t=1", key: "sk-speech" } },
      ],
      [
        "sql",
        "UPDATE books SET media_path = ? WHERE id = ?",
        ["/cache/transcribe/k/audio.mp3", "b"],
      ],
      ["clean", "b", 1],
      ["unlisten"],
    ]);
    expect(paths).toEqual(["/cache/transcribe/k/audio.mp3"]);
  });

  it("carries on past a failed write-back and a failed clean-up", async () => {
    m.answer = { segments: SEGMENTS, mediaPath: "/a.mp3" };
    m.failUpdate = true;
    m.failCleanup = true;
    const paths: string[] = [];
    await transcribePodcast(episode, progress, (p) => paths.push(p));
    expect(paths).toEqual(["/a.mp3"]);
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toEqual([
      "[podcast] 回写 media_path 失败：",
      "[podcast] 清洗跳过，沿用原始转写：",
    ]);
  });

  it.each([
    [
      "without its page",
      {},
      libraryBook("b", { format: "transcript" }),
      "该播客缺少来源链接，无法转写",
    ],
    ["without a speech key", { key: "" }, episode, NO_SPEECH_KEY],
  ])("fails before anything is fetched %s", async (_what, patch, book, text) => {
    Object.assign(m, patch);
    await expect(transcribePodcast(book, progress)).rejects.toThrow(text);
    expect(m.log).toEqual([]);
  });
});
