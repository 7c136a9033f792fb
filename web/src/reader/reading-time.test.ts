// The reading-time tracker and the daily counter, timed by fake timers. The rows they would
// write are recorded instead (their SQL has its own suite against the real bridge).
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChapterReadStatus } from "./reading-status-repository";

vi.mock("@/lib/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/shell")>()),
  isDesktopApp: () => true,
}));
vi.mock("./reading-status-repository", () => ({
  upsertChapterReadStatus: vi.fn(async () => {}),
  addDailyActiveSeconds: vi.fn(async () => {}),
}));

type Tracker = typeof import("./reading-time");
type Counter = typeof import("./daily-reading-counter");
let tracker: Tracker;
let counter: Counter;
let chapterRows: ChapterReadStatus[];
let dailyWrites: [string, number][];
let failDaily: boolean;

// Each test gets a fresh daily counter (one per front end otherwise).
beforeEach(async () => {
  vi.useFakeTimers({ now: new Date(2026, 2, 14, 9, 0, 0) });
  vi.resetModules();
  const repo = await import("./reading-status-repository");
  chapterRows = [];
  dailyWrites = [];
  failDaily = false;
  vi.mocked(repo.upsertChapterReadStatus).mockImplementation(async (row) => {
    chapterRows.push(row);
  });
  vi.mocked(repo.addDailyActiveSeconds).mockImplementation(async (day, seconds) => {
    if (failDaily) throw new Error("database is locked");
    dailyWrites.push([day, seconds]);
  });
  tracker = await import("./reading-time");
  counter = await import("./daily-reading-counter");
});

afterEach(() => {
  vi.useRealTimers();
  setHidden(false);
});

function setHidden(hidden: boolean) {
  Object.defineProperty(document, "visibilityState", {
    configurable: true,
    get: () => (hidden ? "hidden" : "visible"),
  });
  document.dispatchEvent(new Event("visibilitychange"));
}

function open(href: string | null, bookId: string | null = "b1") {
  return renderHook(({ href }) => tracker.useReadingTime(href, bookId), { initialProps: { href } });
}

const seconds = (n: number) => act(() => vi.advanceTimersByTime(n * 1000));
// [chapter, seconds, read] of each row written, in order.
const rows = () => chapterRows.map((r) => [r.chapterHref, r.readSeconds, r.isRead]);

describe("chapter visits", () => {
  it("marks a chapter read on entry and again, with its seconds, after 30 seconds", async () => {
    const view = open("OEBPS/Text/ch1.xhtml#start");
    expect(rows()).toEqual([["ch1.xhtml", 0, true]]);
    await seconds(29);
    expect(rows()).toHaveLength(1);
    await seconds(1);
    expect(rows()).toEqual([
      ["ch1.xhtml", 0, true],
      ["ch1.xhtml", 30, true],
    ]);
    await seconds(5);
    view.unmount();
    expect(rows().at(-1)).toEqual(["ch1.xhtml", 35, true]);
    expect(chapterRows.every((r) => r.bookId === "b1")).toBe(true);
  });

  it.each<[string, (v: ReturnType<typeof open>) => Promise<void>, unknown[][]]>([
    [
      "leaving after 10 s of a revisit stores those 10 s as unread",
      async (v) => {
        await seconds(120);
        v.rerender({ href: "ch2.xhtml" });
        v.rerender({ href: "ch1.xhtml" });
        await seconds(10);
        v.rerender({ href: "ch3.xhtml" });
      },
      [
        ["ch1.xhtml", 0, true],
        ["ch1.xhtml", 30, true],
        ["ch1.xhtml", 120, true],
        ["ch2.xhtml", 0, true],
        ["ch1.xhtml", 0, true],
        ["ch1.xhtml", 10, false],
        ["ch3.xhtml", 0, true],
      ],
    ],
    [
      "leaving for another chapter within the first second leaves the entry as it was",
      async (v) => {
        await act(() => vi.advanceTimersByTime(900));
        v.rerender({ href: "ch2.xhtml" });
      },
      [
        ["ch1.xhtml", 0, true],
        ["ch2.xhtml", 0, true],
      ],
    ],
    [
      "closing within the first second stores the chapter unread with 0 seconds",
      async (v) => {
        await act(() => vi.advanceTimersByTime(900));
        v.unmount();
      },
      [
        ["ch1.xhtml", 0, true],
        ["ch1.xhtml", 0, false],
      ],
    ],
    [
      "another fragment of the same chapter is the same visit",
      async (v) => {
        await seconds(3);
        v.rerender({ href: "ch1.xhtml#part2" });
        await seconds(3);
        v.unmount();
      },
      [
        ["ch1.xhtml", 0, true],
        ["ch1.xhtml", 6, false],
      ],
    ],
  ])("%s", async (_name, steps, expected) => {
    const view = open("ch1.xhtml");
    await steps(view);
    expect(rows()).toEqual(expected);
  });

  it("tracks nothing without a chapter, and writes nothing without a book", async () => {
    const noChapter = open(null);
    await seconds(40);
    noChapter.unmount();
    const noBook = open("ch1.xhtml", null);
    await seconds(40);
    noBook.unmount();
    expect(chapterRows).toEqual([]);
    // The book-less visit's seconds still count for the day.
    expect(dailyWrites.reduce((sum, [, s]) => sum + s, 0)).toBe(40);
  });

  it("stops counting five minutes after the last page turn, and a page turn resumes it", async () => {
    const view = open("ch1.xhtml");
    await seconds(400);
    view.result.current.onLocationChange();
    await seconds(10);
    view.unmount();
    expect(rows().at(-1)).toEqual(["ch1.xhtml", 310, true]);
  });

  it("counts nothing while the page is hidden, and a visit idle-stopped stays stopped on return", async () => {
    const view = open("ch1.xhtml");
    await seconds(10);
    act(() => setHidden(true));
    await seconds(600);
    act(() => setHidden(false));
    await seconds(5);
    view.unmount();
    expect(rows().at(-1)).toEqual(["ch1.xhtml", 15, false]);

    const idle = open("ch2.xhtml");
    await seconds(301);
    act(() => setHidden(true));
    act(() => setHidden(false));
    await seconds(5);
    idle.result.current.onLocationChange();
    await seconds(5);
    idle.unmount();
    expect(rows().at(-1)).toEqual(["ch2.xhtml", 305, true]);
  });
});

describe("the daily counter", () => {
  it("writes the day's seconds every 15 s, when the page is hidden and when the reader closes", async () => {
    const view = open("ch1.xhtml");
    // The flush timer starts with the first counted second.
    await seconds(15);
    expect(dailyWrites).toEqual([]);
    await seconds(1);
    expect(dailyWrites).toEqual([["2026-03-14", 16]]);
    await seconds(4);
    act(() => setHidden(true));
    expect(dailyWrites).toEqual([
      ["2026-03-14", 16],
      ["2026-03-14", 4],
    ]);
    act(() => setHidden(false));
    await seconds(2);
    view.unmount();
    await act(async () => {});
    expect(dailyWrites).toEqual([
      ["2026-03-14", 16],
      ["2026-03-14", 4],
      ["2026-03-14", 2],
    ]);
  });

  it("logs a failed write and keeps its seconds for the next flush, under that flush's day", async () => {
    vi.setSystemTime(new Date(2026, 2, 14, 23, 59, 50));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    counter.addDailyReadingSeconds(8);
    failDaily = true;
    await counter.flushDailyReadingStats();
    expect(logged.mock.calls).toEqual([
      ["[reader] adding the day's reading time failed:", "database is locked"],
    ]);
    logged.mockRestore();
    failDaily = false;
    counter.addDailyReadingSeconds(2);
    await act(() => vi.advanceTimersByTimeAsync(counter.DAILY_FLUSH_MS));
    expect(dailyWrites).toEqual([["2026-03-15", 10]]);
  });

  it("ignores nothing-to-count and writes nothing when nothing is pending", async () => {
    counter.addDailyReadingSeconds(0);
    counter.addDailyReadingSeconds(-3);
    await counter.flushDailyReadingStats();
    expect(vi.getTimerCount()).toBe(0);
    expect(dailyWrites).toEqual([]);
  });

  it.each<[Date, string]>([
    [new Date(2026, 0, 5, 0, 0, 1), "2026-01-05"],
    [new Date(2026, 11, 31, 23, 59, 59), "2026-12-31"],
    [new Date(987, 8, 9), "0987-09-09"],
  ])("names the local day of %s as %s", (date, key) => {
    expect(counter.localDayKey(date)).toBe(key);
  });
});
