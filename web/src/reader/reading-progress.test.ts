// The progress rules, timed by fake timers; the books store's save is recorded instead.
import { act, renderHook } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { booksStore } from "@/library/books-store";
import type { LibraryBook, ReadingProgress } from "@/library/types";
import {
  epubProgressSaver,
  PROGRESS_NOT_SAVED,
  PROGRESS_SAVE_DELAY_MS,
  storedPercent,
  useReadingProgress,
} from "./reading-progress";
import type { ReaderLocation } from "./types";
import { libraryBook } from "../../test/books";

vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));

const book = (fields: Partial<LibraryBook> = {}) =>
  libraryBook("b1", { format: "pdf", firstOpenedAt: 5, ...fields });

const NOW = new Date(2026, 2, 14, 9, 0, 0).getTime();
const initial = booksStore.getState();
let saved: [string, ReadingProgress][];
let failSave: boolean;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  saved = [];
  failSave = false;
  booksStore.setState({
    ...initial,
    books: [],
    saveProgress: async (bookId, progress) => {
      saved.push([bookId, progress]);
      if (failSave) throw new Error("disk full");
    },
  });
});

afterEach(() => {
  vi.useRealTimers();
  booksStore.setState(initial);
});

const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("progress of views other than EPUB", () => {
  it.each<[number, number]>([
    [0, 1],
    [0.4, 1],
    [1, 1],
    [42, 42],
    [94, 94],
    [95, 100],
    [100, 100],
  ])("stores %s percent as %s", (percent, stored) => {
    expect(storedPercent(percent)).toBe(stored);
  });

  it.each<[string, ReadingProgress | undefined, ReadingProgress[]]>([
    ["no progress", undefined, [{ progressPercent: 1, lastReadAt: NOW }]],
    [
      "0 % with a position",
      { progressPercent: 0, cfiPosition: "page:3" },
      [{ progressPercent: 1, lastReadAt: NOW, cfiPosition: "page:3" }],
    ],
    ["some progress", { progressPercent: 30, cfiPosition: "page:9" }, []],
  ])("a first opening with %s stores what it must at once", (_name, progress, expected) => {
    const b = book({ progress });
    booksStore.setState({ books: [b] });
    const view = renderHook(() => useReadingProgress(b));
    view.rerender();
    expect(saved.map(([, p]) => p)).toEqual(expected);
    expect(view.result.current.initialPosition).toBe(progress?.cfiPosition ?? null);
  });

  it("saves the last report 2 s after it, and drops a waiting save when the reader closes", async () => {
    const b = book({ progress: { progressPercent: 10 } });
    booksStore.setState({ books: [b] });
    const view = renderHook(() => useReadingProgress(b));
    view.result.current.handleProgress("page:2", 20);
    await wait(1500);
    view.result.current.handleProgress("page:3", 97);
    await wait(PROGRESS_SAVE_DELAY_MS - 1);
    expect(saved).toEqual([]);
    await wait(1);
    expect(saved).toEqual([
      ["b1", { cfiPosition: "page:3", progressPercent: 100, lastReadAt: NOW + 3500 }],
    ]);

    view.result.current.handleProgress("page:4", 0);
    await wait(1000);
    view.unmount();
    await wait(5000);
    expect(saved).toHaveLength(1);
  });

  it("does not retry a failed write but logs and shows it, and does nothing for EPUB books", async () => {
    failSave = true;
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const pdf = book({ progress: { progressPercent: 10 } });
    booksStore.setState({ books: [pdf] });
    const view = renderHook(() => useReadingProgress(pdf));
    view.result.current.handleProgress("page:2", 20);
    await wait(PROGRESS_SAVE_DELAY_MS);
    await vi.waitFor(
      () =>
        expect(toast.error).toHaveBeenCalledWith(`${PROGRESS_NOT_SAVED}：disk full`, {
          id: PROGRESS_NOT_SAVED,
        }),
      { timeout: 5_000 },
    );
    expect(logged).toHaveBeenCalledWith(
      "[reader] saving the reading progress failed:",
      "disk full",
    );
    expect(saved).toHaveLength(1);
    logged.mockRestore();

    saved = [];
    const epub = book({ format: "epub" });
    booksStore.setState({ books: [epub] });
    const reader = renderHook(() => useReadingProgress(epub));
    reader.result.current.handleProgress("page:2", 20);
    await wait(PROGRESS_SAVE_DELAY_MS);
    expect(saved).toEqual([]);
  });
});

describe("EPUB progress", () => {
  const location = (fields: Partial<ReaderLocation>): ReaderLocation => ({
    cfi: "epubcfi(/6/4!/4/2/1:0)",
    percentage: 0,
    percentageKnown: true,
    href: "ch1.xhtml",
    atStart: false,
    atEnd: false,
    ...fields,
  });

  function saver(initialProps: { loc: ReaderLocation | null; label: string; stored?: number }) {
    const save = (bookId: string, progress: ReadingProgress) =>
      booksStore.getState().saveProgress(bookId, progress);
    return renderHook(
      ({ loc, label, stored }) => epubProgressSaver(loc, "b1", label, save, stored),
      { initialProps },
    );
  }

  it("saves the location 2 s after its last change, with the chapter label when there is one", async () => {
    const view = saver({ loc: location({ percentage: 12 }), label: "" });
    await wait(1000);
    view.rerender({
      loc: location({ percentage: 13, cfi: "epubcfi(/6/6!/4/2/1:0)" }),
      label: "第二章",
    });
    await wait(PROGRESS_SAVE_DELAY_MS);
    expect(saved).toEqual([
      [
        "b1",
        {
          progressPercent: 13,
          cfiPosition: "epubcfi(/6/6!/4/2/1:0)",
          lastReadAt: NOW + 3000,
          currentChapter: "第二章",
        },
      ],
    ]);
    view.rerender({ loc: location({ percentage: 14 }), label: "" });
    await wait(PROGRESS_SAVE_DELAY_MS);
    expect(saved[1]![1]).not.toHaveProperty("currentChapter");
  });

  it.each<[string, Partial<ReaderLocation>, number | undefined, number]>([
    ["a known 0 % is stored as it is", { percentage: 0 }, 40, 0],
    ["an unknown percentage keeps the stored one", { percentageKnown: false }, 40, 40],
    ["an unknown percentage without a stored one is 0", { percentageKnown: false }, undefined, 0],
  ])("%s", async (_name, fields, stored, expected) => {
    saver({ loc: location(fields), label: "", stored });
    await wait(PROGRESS_SAVE_DELAY_MS);
    expect(saved.map(([, p]) => p.progressPercent)).toEqual([expected]);
  });

  it("saves nothing without a location and drops a waiting save when the reader closes", async () => {
    const none = saver({ loc: null, label: "" });
    await wait(PROGRESS_SAVE_DELAY_MS);
    none.unmount();
    const closing = saver({ loc: location({ percentage: 50 }), label: "" });
    await wait(1999);
    closing.unmount();
    await wait(PROGRESS_SAVE_DELAY_MS);
    expect(saved).toEqual([]);
  });
});
