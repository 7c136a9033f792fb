// The transcript view over a fake media element: the start position, the saves, the block
// that follows playback, click-to-seek, and the warning when the media cannot play.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { booksStore } from "@/library/books-store";
import type { LibraryBook } from "@/library/types";
import { libraryBook } from "../../test/books";
import type { TranscriptBlock } from "./transcript-repository";
import { translationStore } from "./translation-store";

const repo = vi.hoisted(() => ({
  blocks: [] as TranscriptBlock[] | Error,
  position: 0 as number | Error,
  saved: [] as [string, number][],
  saveFailure: null as Error | null,
}));
vi.mock("./transcript-repository", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./transcript-repository")>()),
  loadTranscriptBlocks: async () => {
    if (repo.blocks instanceof Error) throw repo.blocks;
    return repo.blocks;
  },
  getTranscriptPosition: async () => {
    if (repo.position instanceof Error) throw repo.position;
    return repo.position;
  },
  saveTranscriptPosition: async (bookId: string, ms: number) => {
    repo.saved.push([bookId, ms]);
    if (repo.saveFailure) throw repo.saveFailure;
  },
}));
const shell = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock("@/lib/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/shell")>()),
  isDesktopApp: () => true,
  invoke: shell.invoke,
  convertFileSrc: (path: string) => `http://media.test/${encodeURIComponent(path)}`,
}));
vi.mock("@/ai/api-keys", () => ({ getDeepSeekKey: async () => "", setDeepSeekKey: vi.fn() }));
vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));

const { MEDIA_MISSING_TEXT, TranscriptView } = await import("./TranscriptView");
const { POSITION_NOT_SAVED } = await import("./use-playback-position");

const initialBooks = booksStore.getState();
const saveProgress = vi.fn(async () => {});

const block = (
  startMs: number,
  text: string,
  speakerId: number | null = null,
): TranscriptBlock => ({
  startMs,
  endMs: startMs + 900,
  text,
  segIdxStart: startMs,
  speakerId,
});

function show(fields: Partial<LibraryBook> = { mediaPath: "/m/talk.wav" }) {
  booksStore.setState({
    books: [libraryBook("t1", { format: "transcript", ...fields })],
    saveProgress,
  });
  return render(<TranscriptView bookId="t1" />);
}

// The media element once its source is set, with a length and a clock the test moves.
async function media(durationSeconds: number) {
  const el = await waitFor(() => {
    const m = document.querySelector<HTMLMediaElement>("audio, video");
    if (!m?.getAttribute("src")) throw new Error("no media yet");
    return m;
  });
  let time = 0;
  Object.defineProperty(el, "duration", { configurable: true, get: () => durationSeconds });
  Object.defineProperty(el, "currentTime", {
    configurable: true,
    get: () => time,
    set: (t: number) => (time = t),
  });
  el.play = vi.fn(async () => {});
  const at = (seconds: number) => {
    time = seconds;
    fireEvent.timeUpdate(el);
  };
  return { el, at, time: () => time };
}

const activeText = () =>
  document.querySelector("[data-block-index] [data-active]")?.textContent ?? null;

beforeEach(() => {
  repo.blocks = [block(0, "一"), block(2000, "二"), block(4000, "三")];
  repo.position = 0;
  repo.saved = [];
  repo.saveFailure = null;
  shell.invoke.mockReset().mockResolvedValue(null);
  saveProgress.mockClear();
  Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => {
  booksStore.setState(initialBooks);
  translationStore.getState().closeBubble();
  vi.restoreAllMocks();
});

describe("TranscriptView", () => {
  it("admits the media file, plays audio or video by extension, and labels speakers", async () => {
    repo.blocks = [block(0, "甲一", 0), block(1000, "甲二", 0), block(2000, "乙", 1)];
    show({ mediaPath: "/m/talk.MP4" });
    await media(10);
    expect(shell.invoke).toHaveBeenCalledWith("allow_media_file", { path: "/m/talk.MP4" });
    expect(document.querySelector("video")?.getAttribute("src")).toBe(
      "http://media.test/%2Fm%2Ftalk.MP4",
    );
    expect(screen.getAllByText(/^说话人 \d$/).map((e) => e.textContent)).toEqual([
      "说话人 1",
      "说话人 2",
    ]);
    expect(screen.getAllByTitle("跳到这一刻").map((b) => b.textContent)).toEqual([
      "00:00",
      "00:01",
      "00:02",
    ]);
  });

  it("follows playback, seeks on a click, and saves at most every three seconds", async () => {
    let now = 100_000;
    vi.spyOn(Date, "now").mockImplementation(() => now);
    const view = show();
    const m = await media(20);
    await screen.findByText("三");
    expect(activeText()).toBeNull();

    m.at(2.5);
    expect(activeText()).toContain("二");
    expect(repo.saved).toEqual([["t1", 2500]]);
    expect(saveProgress).toHaveBeenLastCalledWith("t1", { progressPercent: 13, lastReadAt: now });

    now += 3000;
    m.at(3);
    expect(repo.saved).toHaveLength(1);
    now += 1;
    m.at(4.2);
    expect(activeText()).toContain("三");
    expect(repo.saved).toEqual([
      ["t1", 2500],
      ["t1", 4200],
    ]);

    fireEvent.click(screen.getByText("一"));
    expect(m.time()).toBe(0);
    expect(m.el.play).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getAllByTitle("跳到这一刻")[1]!);
    expect(m.time()).toBe(2);
    expect(m.el.play).toHaveBeenCalledTimes(2);

    m.at(7.25);
    view.unmount();
    expect(repo.saved.at(-1)).toEqual(["t1", 7250]);
  });

  it("logs and shows a playback position that could not be saved, under one toast", async () => {
    vi.mocked(toast.error).mockClear();
    repo.saveFailure = new Error("database is locked");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    let now = 100_000;
    vi.spyOn(Date, "now").mockImplementation(() => now);
    const view = show();
    const m = await media(20);
    await screen.findByText("三");
    m.at(2.5);
    now += 3001;
    m.at(6);
    view.unmount();
    await waitFor(() => expect(logged).toHaveBeenCalledTimes(3));
    expect(logged).toHaveBeenCalledWith(
      "[reader] saving the playback position failed:",
      "database is locked",
    );
    expect(repo.saved).toHaveLength(3);
    expect(vi.mocked(toast.error).mock.calls).toEqual(
      Array(3).fill([`${POSITION_NOT_SAVED}：database is locked`, { id: POSITION_NOT_SAVED }]),
    );
  });

  it.each([
    [5000, 10, 5],
    // Within the last second the recording starts over.
    [9500, 10, 0],
  ])("starts at a saved %d ms of a %d s recording at %d s", async (saved, duration, start) => {
    repo.position = saved;
    show();
    const m = await media(duration);
    await screen.findByText("三");
    fireEvent.loadedMetadata(m.el);
    expect(m.time()).toBe(start);
    if (start > 0) await waitFor(() => expect(activeText()).toContain("三"));
  });

  it("shows the warning instead of a player that cannot play, and the text stays", async () => {
    const view = show();
    const m = await media(10);
    fireEvent.error(m.el);
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", MEDIA_MISSING_TEXT);
    expect(document.querySelector("audio")).toBeNull();
    fireEvent.click(screen.getByText("二"));
    view.unmount();
    expect(repo.saved).toEqual([]);

    show({});
    expect(screen.getByRole("alert").textContent).toBe(MEDIA_MISSING_TEXT);
    expect(await screen.findByText("一")).toBeTruthy();
  });

  it("shows an unreadable transcript as one not yet finished and logs both reads", async () => {
    repo.blocks = new Error("no table");
    repo.position = new Error("no settings");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    show();
    expect(screen.getByText("加载中…")).toBeTruthy();
    expect(await screen.findByText("转写尚未完成，完成后即可在此阅读。")).toBeTruthy();
    await waitFor(() => expect(logged).toHaveBeenCalledTimes(2));
    expect(logged.mock.calls).toEqual(
      expect.arrayContaining([
        ["[reader] reading the transcript failed:", "no table"],
        ["[reader] reading the playback position failed:", "no settings"],
      ]),
    );
  });

  it("opens the action bar for a selection in the transcript", async () => {
    show();
    const text = await screen.findByText("二");
    const range = document.createRange();
    range.selectNodeContents(text);
    window.getSelection()!.removeAllRanges();
    window.getSelection()!.addRange(range);
    act(() => {
      fireEvent.mouseUp(text);
    });
    expect(translationStore.getState().bubble).toMatchObject({
      showActionBar: true,
      visible: false,
      selectedText: "二",
      cfiRange: "",
      contextSentence: "二",
    });
    expect(screen.getByRole("toolbar", { name: "划词操作" })).toBeTruthy();
  });
});
