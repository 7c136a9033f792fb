// The chat import with faked imports: the checks before an import, the results by outcome,
// and, under fake timers, the deadline and the background chain behind it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ImportOutcome, LibraryBook } from "@/shell/shared-services";
import { libraryBook } from "../../test/books";
import {
  backgroundDoneText,
  importToBookshelf,
  importedAgoText,
  type ChatImportDeps,
  type ChatImportResult,
} from "./chat-import-service";

const DAY = 86_400_000;
const NOW = 100 * DAY;

// What the fake import does for one path: after how long, with which outcome (or throw).
interface Plan {
  afterMs?: number;
  book?: Partial<LibraryBook>;
  error?: "DUPLICATE" | "PARSE_FAILED";
  message?: string;
  throws?: string;
  none?: boolean;
}

function fakeDeps(plans: Record<string, Plan>, known: LibraryBook[] = []) {
  const log: string[] = [];
  let running = 0;
  let mostAtOnce = 0;
  const notices: [string, string][] = [];
  const deps: ChatImportDeps = {
    async importBooks(sources) {
      const path = sources[0]!.path;
      const plan = plans[path] ?? {};
      log.push("start " + path);
      running++;
      mostAtOnce = Math.max(mostAtOnce, running);
      await new Promise((r) => setTimeout(r, plan.afterMs ?? 0));
      running--;
      log.push("end " + path);
      if (plan.throws) throw new Error(plan.throws);
      if (plan.none) return [];
      if (plan.error)
        return [{ filePath: path, error: plan.error, errorMessage: plan.message ?? plan.error }];
      const book = libraryBook("id:" + path, { filePath: path, title: "T " + path, ...plan.book });
      return [{ filePath: path, book } satisfies ImportOutcome];
    },
    findBookByPath: (path) => known.find((b) => b.filePath === path) ?? null,
    topicNameOf: async (id) => (id === "t1" ? "潮汐研究" : null),
    notify: (text, tone) => {
      notices.push([tone, text]);
      log.push("notice " + text);
    },
    isDesktop: () => true,
    now: () => NOW,
  };
  return { deps, log, notices, mostAtOnce: () => mostAtOnce };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Runs the call to its end under fake timers.
async function settle(call: Promise<ChatImportResult[]>): Promise<ChatImportResult[]> {
  let results: ChatImportResult[] | undefined;
  void call.then((r) => (results = r));
  while (results === undefined) await vi.advanceTimersByTimeAsync(100);
  return results;
}

describe("importToBookshelf", () => {
  it("checks each source, imports the rest one by one and reports each outcome in input order", async () => {
    const f = fakeDeps({
      "HTTPS://Example.com/a": { book: { format: "article" } },
      "/m/talk.mp3": { book: { format: "transcript", title: "talk" } },
      "https://x.test/404": {
        error: "PARSE_FAILED",
        message: "HTTP 404: 无法访问 https://x.test/404",
      },
      "https://x.test/boom": { throws: "boom" },
      "https://x.test/none": { none: true },
    });
    const results = await settle(
      importToBookshelf(
        [
          { kind: "url", value: "   " },
          { kind: "url", value: "ftp://x", name: "  " },
          { kind: "url", value: " HTTPS://Example.com/a " },
          { kind: "file", value: "/docs/notes.docx" },
          { kind: "file", value: "/m/talk.mp3" },
          { kind: "url", value: "https://x.test/404", name: " 一篇文章 " },
          { kind: "url", value: "https://x.test/boom" },
          { kind: "url", value: "https://x.test/none" },
        ],
        { deps: f.deps },
      ),
    );
    expect(results).toEqual([
      {
        source: "   ",
        status: "failed",
        title: "",
        errorCode: "EMPTY_SOURCE",
        reason: "没有给出链接或文件路径",
      },
      {
        source: "ftp://x",
        status: "failed",
        title: "x",
        errorCode: "BAD_URL",
        reason: "不是完整的网页地址（要以 http:// 或 https:// 开头）",
      },
      {
        source: " HTTPS://Example.com/a ",
        status: "imported",
        title: "T HTTPS://Example.com/a",
        bookId: "id:HTTPS://Example.com/a",
        format: "article",
        topicName: null,
      },
      {
        source: "/docs/notes.docx",
        status: "failed",
        title: "notes",
        errorCode: "UNSUPPORTED_FORMAT",
        reason: "暂不支持这种格式，目前支持 epub/pdf/txt 与 mp4/mov/m4a/mp3/wav",
      },
      {
        source: "/m/talk.mp3",
        status: "transcribing",
        title: "talk",
        bookId: "id:/m/talk.mp3",
        format: "transcript",
      },
      {
        source: "https://x.test/404",
        status: "failed",
        title: "一篇文章",
        errorCode: "HTTP_404",
        reason: "网页访问失败（HTTP 404），请检查地址是否正确",
      },
      {
        source: "https://x.test/boom",
        status: "failed",
        title: "x.test",
        errorCode: "PARSE_FAILED",
        reason: "导入过程出错",
      },
      {
        source: "https://x.test/none",
        status: "failed",
        title: "x.test",
        errorCode: "PARSE_FAILED",
        reason: "导入没有返回结果",
      },
    ]);
    expect(f.mostAtOnce()).toBe(1);
    expect(f.notices).toEqual([]);
  });

  it("names the book already in the library, its topic and when it came, for a duplicate", async () => {
    const known = libraryBook("b1", {
      filePath: "https://x.test/old",
      title: "旧文章",
      format: "article",
      topicId: "t1",
      createdAt: NOW - 2 * DAY - 5,
    });
    const f = fakeDeps(
      {
        "https://x.test/old": { error: "DUPLICATE" },
        "https://x.test/gone": { error: "DUPLICATE" },
      },
      [known],
    );
    const results = await settle(
      importToBookshelf(
        [
          { kind: "url", value: "https://x.test/old" },
          { kind: "url", value: "https://x.test/gone" },
        ],
        { deps: f.deps },
      ),
    );
    expect(results).toEqual([
      {
        source: "https://x.test/old",
        status: "duplicate",
        title: "旧文章",
        bookId: "b1",
        format: "article",
        topicName: "潮汐研究",
        importedAgo: "2 天前导入",
      },
      { source: "https://x.test/gone", status: "duplicate", title: "x.test", topicName: null },
    ]);
  });

  it("refuses every source outside the desktop app without importing, and answers nothing for no sources", async () => {
    const f = fakeDeps({});
    const importBooks = vi.spyOn(f.deps, "importBooks");
    expect(await importToBookshelf([], { deps: f.deps })).toEqual([]);
    const results = await importToBookshelf(
      [
        { kind: "url", value: "https://x.test/a" },
        { kind: "file", value: "/b/book.epub" },
      ],
      { deps: { ...f.deps, isDesktop: () => false } },
    );
    expect(results.map((r) => [r.status, r.title, r.errorCode, r.reason])).toEqual([
      ["failed", "x.test", "DESKTOP_ONLY", "导入书架只能在桌面 App 里进行"],
      ["failed", "book", "DESKTOP_ONLY", "导入书架只能在桌面 App 里进行"],
    ]);
    expect(importBooks).not.toHaveBeenCalled();
  });
});

describe("importToBookshelf's deadline", () => {
  it("answers at the deadline when the first import is slow and queues the rest behind it, each with its notice", async () => {
    const f = fakeDeps({
      "https://x.test/slow": { afterMs: 10_000 },
      "https://x.test/b": { afterMs: 3_000 },
      "https://x.test/c": { error: "PARSE_FAILED", message: "READABILITY_FAILED: 无法提取" },
    });
    let results: ChatImportResult[] | undefined;
    void importToBookshelf(
      [
        { kind: "url", value: "https://x.test/slow" },
        { kind: "url", value: "ftp://refused" },
        { kind: "url", value: "https://x.test/b" },
        { kind: "url", value: "https://x.test/c" },
      ],
      { deps: f.deps },
    ).then((r) => (results = r));

    await vi.advanceTimersByTimeAsync(7_999);
    expect(results).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(results!.map((r) => [r.source, r.status, r.title])).toEqual([
      ["https://x.test/slow", "background", "x.test"],
      ["ftp://refused", "failed", "refused"],
      ["https://x.test/b", "background", "x.test"],
      ["https://x.test/c", "background", "x.test"],
    ]);
    expect(f.log).toEqual(["start https://x.test/slow"]);

    await vi.advanceTimersByTimeAsync(10_000);
    expect(f.log).toEqual([
      "start https://x.test/slow",
      "end https://x.test/slow",
      "notice 《T https://x.test/slow》已导入，落在未整理",
      "start https://x.test/b",
      "end https://x.test/b",
      "notice 《T https://x.test/b》已导入，落在未整理",
      "start https://x.test/c",
      "end https://x.test/c",
      "notice 《x.test》导入失败：无法提取正文，该页面可能需要 JavaScript 渲染或登录",
    ]);
    expect(f.notices.map(([tone]) => tone)).toEqual(["success", "success", "error"]);
    expect(f.mostAtOnce()).toBe(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps what finished in time, and a later source waits for the one that outlasted the budget", async () => {
    const f = fakeDeps({
      "https://x.test/fast": { afterMs: 1_000 },
      "https://x.test/slow": { afterMs: 9_000 },
      "https://x.test/old": { error: "DUPLICATE" },
    });
    let results: ChatImportResult[] | undefined;
    void importToBookshelf(
      [
        { kind: "url", value: "https://x.test/fast" },
        { kind: "url", value: "https://x.test/slow" },
        { kind: "url", value: "https://x.test/old" },
      ],
      { deps: f.deps, timeoutMs: 5_000 },
    ).then((r) => (results = r));

    await vi.advanceTimersByTimeAsync(5_000);
    expect(results!.map((r) => r.status)).toEqual(["imported", "background", "background"]);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(f.log.at(-1)).toBe("start https://x.test/slow");
    await vi.advanceTimersByTimeAsync(10);
    expect(f.log.slice(-5)).toEqual([
      "end https://x.test/slow",
      "notice 《T https://x.test/slow》已导入，落在未整理",
      "start https://x.test/old",
      "end https://x.test/old",
      "notice 《x.test》已经在书架里了",
    ]);
    expect(f.notices.at(-1)).toEqual(["success", "《x.test》已经在书架里了"]);
    expect(f.mostAtOnce()).toBe(1);
  });

  it("logs a background notice that fails and goes on with the next source", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const f = fakeDeps({ "https://x.test/a": { afterMs: 2_000 }, "https://x.test/b": {} });
    const notify = vi.fn((text: string) => {
      if (text.includes("/a")) throw new Error("toast gone");
    });
    void importToBookshelf(
      [
        { kind: "url", value: "https://x.test/a" },
        { kind: "url", value: "https://x.test/b" },
      ],
      { deps: { ...f.deps, notify }, timeoutMs: 1_000 },
    );
    await vi.advanceTimersByTimeAsync(3_000);
    expect(notify.mock.calls.map(([text]) => text)).toEqual([
      "《T https://x.test/a》已导入，落在未整理",
      "《T https://x.test/b》已导入，落在未整理",
    ]);
    expect(error).toHaveBeenCalledWith(
      "[chatImport] 后台导入异常:",
      "https://x.test/a",
      expect.any(Error),
    );
  });
});

describe("notice texts", () => {
  it.each([
    [NOW, "今天导入"],
    [NOW + 5 * DAY, "今天导入"],
    [NOW - DAY + 1, "今天导入"],
    [NOW - DAY, "昨天导入"],
    [NOW - 2 * DAY + 1, "昨天导入"],
    [NOW - 2 * DAY, "2 天前导入"],
    [NOW - 30 * DAY - 7, "30 天前导入"],
  ])("a book created at %d was %s", (createdAt, text) => {
    expect(importedAgoText(createdAt, NOW)).toBe(text);
  });

  it.each([
    [{ status: "imported" }, "《书》已导入，落在未整理"],
    [{ status: "transcribing" }, "《书》已导入，正在转写中"],
    [{ status: "duplicate" }, "《书》已经在书架里了"],
    [{ status: "failed", reason: "网络断了" }, "《书》导入失败：网络断了"],
    [{ status: "failed" }, "《书》导入失败：未知原因"],
    [{ status: "background" }, "《书》导入完成"],
  ] as const)("%j reads %s", (patch, text) => {
    expect(backgroundDoneText({ source: "s", title: "书", ...patch })).toBe(text);
  });
});
