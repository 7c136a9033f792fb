import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { booksStore } from "@/library/books-store";
import { librarySectionStore } from "@/library/library-section-store";
import { feedStore } from "@/feeds/feed-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import type { LibraryBook } from "@/library/types";
import { libraryBook } from "../../test/books";
import type { PageNavigationHandle } from "@/wiki/types";
import { usePageStack } from "./page-stack";
import { createShellNavigation, LEAVE_DIRTY_QUESTION } from "./navigation";
import { LIBRARY_ROUTE, QUESTIONS_ROUTE, type PageRoute } from "./page-route";
import { useTopicImports } from "./topic-imports";

const book = (id: string, patch: Partial<LibraryBook> = {}) =>
  libraryBook(id, { firstOpenedAt: null, ...patch });

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

// The shell's operations over a real page stack, with the question and the toast recorded.
function setup(start: [PageRoute, ...PageRoute[]] = [QUESTIONS_ROUTE]) {
  const { result } = renderHook(() => usePageStack(start[0]));
  act(() => start.slice(1).forEach((r) => result.current.push(r)));
  const navigationRef: { current: PageNavigationHandle | null } = { current: null };
  let answer = true;
  const confirm = vi.fn(async () => answer);
  const notify = vi.fn();
  const openImport = vi.fn();
  const s = result.current;
  const nav = createShellNavigation({
    stack: { latest: s.latest, push: s.push, replace: s.replace, back: s.back, reset: s.reset },
    navigationRef,
    confirm,
    notify,
    openImport,
    openSettings: vi.fn(),
  });
  return {
    nav,
    navigationRef,
    confirm,
    notify,
    openImport,
    answer: (v: boolean) => (answer = v),
    stack: () => result.current.stack,
  };
}

const wiki = (rel: string): PageRoute => ({ page: "wiki", rel });
const space: PageRoute = { page: "bookSpace", bookId: "a" };

beforeEach(() => {
  localStorage.clear();
  booksStore.setState({ books: [book("a"), book("b", { firstOpenedAt: 5 })] });
  librarySectionStore.setState({ section: "shelf" });
  feedStore.setState({ selectedFeedId: null });
  wikiTreeStore.setState({ root: "/kb", dirty: false });
});

describe("opening books", () => {
  it("pushes from the library and replaces a reader, so back skips earlier readers", async () => {
    const t = setup([QUESTIONS_ROUTE, LIBRARY_ROUTE]);
    await act(() => t.nav.openBook("a"));
    await act(() => t.nav.openBook("b"));
    expect(t.stack()).toEqual([QUESTIONS_ROUTE, LIBRARY_ROUTE, { page: "reader", bookId: "b" }]);
    await act(() => t.nav.back());
    expect(t.stack()).toEqual([QUESTIONS_ROUTE, LIBRARY_ROUTE]);
  });

  it("marks the book opened once, and ignores ids the library does not hold", async () => {
    const t = setup();
    await act(() => t.nav.openBook("missing"));
    expect(t.stack()).toEqual([QUESTIONS_ROUTE]);
    await act(() => t.nav.openBook("a"));
    const opened = booksStore.getState().books.find((b) => b.id === "a")!.firstOpenedAt;
    expect(opened).toEqual(expect.any(Number));
    await act(() => t.nav.openBook("b"));
    expect(booksStore.getState().books.find((b) => b.id === "b")!.firstOpenedAt).toBe(5);
  });

  it.each([
    ["not ready", false, false],
    ["of unknown readiness", undefined, false],
    ["ready", true, true],
  ])("a transcript %s opens only when ready", async (_n, transcriptReady, opens) => {
    booksStore.setState({ books: [book("t", { format: "transcript", transcriptReady })] });
    const t = setup();
    await act(() => t.nav.openBook("t"));
    const marked = booksStore.getState().books[0]!.firstOpenedAt !== null;
    expect(marked).toBe(opens);
    expect(t.stack().length).toBe(opens ? 2 : 1);
    expect(t.notify.mock.calls).toEqual(opens ? [] : [["转写完成后即可阅读"]]);
  });

  it("a saved feed book replaces the feed item without checks", () => {
    const t = setup([LIBRARY_ROUTE, { page: "feedItem", itemId: "i" }]);
    act(() => t.nav.openSavedFeedBook("unknown"));
    expect(t.stack()).toEqual([LIBRARY_ROUTE, { page: "reader", bookId: "unknown" }]);
  });
});

describe("leave guards", () => {
  const handles: [string, PageNavigationHandle | null, boolean][] = [
    ["a flush that saved everything lets the move through", { flush: async () => true }, true],
    ["a flush that answers false cancels", { flush: async () => false }, false],
    ["a failing flush cancels", { flush: () => Promise.reject(new Error("disk")) }, false],
    ["a book space without a handle cancels", null, false],
  ];
  const moves: [string, (nav: ReturnType<typeof setup>["nav"]) => Promise<unknown>, PageRoute][] = [
    ["openBook", (nav) => nav.openBook("a"), { page: "reader", bookId: "a" }],
    ["openWikiPage", (nav) => nav.openWikiPage("q.md"), wiki("q.md")],
    ["selectTab", (nav) => nav.selectTab("questions"), QUESTIONS_ROUTE],
  ];
  it.each(
    handles.flatMap(([n, handle, ok]) =>
      moves.map(([op, run, top]) => [`${n}: ${op}`, handle, ok, run, top] as const),
    ),
  )("%s", async (_n, handle, ok, run, top) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const t = setup([LIBRARY_ROUTE, space]);
    t.navigationRef.current = handle;
    const answer = await act(() => run(t.nav));
    expect(t.stack()).toEqual(
      ok ? [LIBRARY_ROUTE, ...(top.page === "tab" ? [] : [space]), top] : [LIBRARY_ROUTE, space],
    );
    if (typeof answer === "boolean") expect(answer).toBe(ok);
    expect(booksStore.getState().books[0]!.firstOpenedAt !== null).toBe(
      ok && top.page === "reader",
    );
  });

  it("asks before leaving a knowledge page whose save failed, and stays on 取消", async () => {
    const t = setup([QUESTIONS_ROUTE, wiki("a.md")]);
    wikiTreeStore.setState({ dirty: true });
    t.answer(false);
    expect(await act(() => t.nav.selectTab("library"))).toBe(false);
    await act(() => t.nav.selectLibrarySection("subscriptions"));
    await act(() => t.nav.openWikiPage("b.md"));
    await act(() => t.nav.back());
    expect(t.stack()).toEqual([QUESTIONS_ROUTE, wiki("a.md")]);
    expect(librarySectionStore.getState().section).toBe("shelf");
    expect(t.confirm.mock.calls).toEqual(Array(4).fill([LEAVE_DIRTY_QUESTION]));

    t.answer(true);
    await act(() => t.nav.selectLibrarySection("subscriptions"));
    expect(t.stack()).toEqual([QUESTIONS_ROUTE, LIBRARY_ROUTE]);
    expect(librarySectionStore.getState().section).toBe("subscriptions");
  });

  it("opening the page already shown does nothing and asks nothing, even when dirty", async () => {
    const t = setup([QUESTIONS_ROUTE, { page: "outputDoc", rel: "输出/报告.md" }]);
    wikiTreeStore.setState({ dirty: true });
    await act(() => t.nav.openWikiPage("输出/报告.md"));
    expect(t.stack().length).toBe(2);
    expect(t.confirm).not.toHaveBeenCalled();
  });

  it("does not ask when the knowledge page saved fine, nor from pages that are not knowledge pages", async () => {
    const t = setup([QUESTIONS_ROUTE, wiki("a.md")]);
    await act(() => t.nav.openWikiPage("输出/x.md"));
    wikiTreeStore.setState({ dirty: true });
    act(() => t.nav.openFeedManager());
    await act(() => t.nav.selectTab("library"));
    expect(t.stack()).toEqual([
      QUESTIONS_ROUTE,
      wiki("a.md"),
      { page: "outputDoc", rel: "输出/x.md" },
      LIBRARY_ROUTE,
    ]);
    expect(t.confirm).not.toHaveBeenCalled();
  });

  it("selecting a tab replaces only the top route", async () => {
    const t = setup([QUESTIONS_ROUTE, LIBRARY_ROUTE, { page: "reader", bookId: "a" }]);
    await act(() => t.nav.selectLibrarySection("shelf"));
    expect(t.stack()).toEqual([QUESTIONS_ROUTE, LIBRARY_ROUTE, LIBRARY_ROUTE]);
  });

  it("a move that waited for its guard lands on the stack as it is then", async () => {
    const t = setup([LIBRARY_ROUTE, space]);
    const flushed = deferred<boolean>();
    t.navigationRef.current = { flush: () => flushed.promise };
    let pending!: Promise<void>;
    act(() => {
      pending = t.nav.openWikiPage("q.md");
      t.nav.openFeedManager();
    });
    await act(async () => {
      flushed.resolve(true);
      await pending;
    });
    expect(t.stack()).toEqual([LIBRARY_ROUTE, space, { page: "feedManager" }, wiki("q.md")]);
  });
});

describe("feed and root moves", () => {
  it("feed items replace each other, the manager is not pushed twice, the inbox resets", () => {
    const t = setup([LIBRARY_ROUTE]);
    act(() => {
      t.nav.openFeedManager();
      t.nav.openFeedManager();
      t.nav.openFeedItem("1");
      t.nav.openFeedItem("2");
    });
    expect(t.stack()).toEqual([
      LIBRARY_ROUTE,
      { page: "feedManager" },
      { page: "feedItem", itemId: "2" },
    ]);
    feedStore.setState({ selectedFeedId: "f" });
    act(() => t.nav.openInbox());
    expect(feedStore.getState().selectedFeedId).toBe("f");
    act(() => t.nav.openInbox(null));
    expect(feedStore.getState().selectedFeedId).toBeNull();
    expect(t.stack()).toEqual([LIBRARY_ROUTE]);
    expect(librarySectionStore.getState().section).toBe("subscriptions");
    expect(localStorage.getItem("vantle.library.section")).toBe("subscriptions");
  });

  it("a renamed output document replaces itself, and is pushed from elsewhere", () => {
    const t = setup([QUESTIONS_ROUTE, { page: "outputDoc", rel: "输出/a.md" }]);
    act(() => t.nav.showRenamedOutputDoc("输出/b.md"));
    act(() => t.nav.openTopicsRoot());
    act(() => t.nav.showRenamedOutputDoc("输出/c.md"));
    expect(t.stack()).toEqual([QUESTIONS_ROUTE, { page: "outputDoc", rel: "输出/c.md" }]);
  });

  it("the book space remembers its page with the root it was chosen under", () => {
    const t = setup([LIBRARY_ROUTE]);
    act(() => t.nav.openBookSpace("a"));
    act(() => t.nav.selectBookSpacePage("sources/a.md"));
    expect(t.stack()[1]).toEqual({
      page: "bookSpace",
      bookId: "a",
      selectedRoot: "/kb",
      selectedRel: "sources/a.md",
    });
    expect(booksStore.getState().books[0]!.firstOpenedAt).not.toBeNull();
  });
});

describe("topic imports", () => {
  it("opens the dialog bound to the topic page only when a folder is chosen", () => {
    const t = setup([QUESTIONS_ROUTE, wiki("questions/q.md")]);
    act(() => t.nav.openTopicImport("f1"));
    act(() => t.nav.openTopicImport());
    act(() => t.nav.openImportDialog());
    wikiTreeStore.setState({ root: null });
    act(() => t.nav.openTopicImport("f1"));
    expect(t.openImport.mock.calls).toEqual([
      [{ root: "/kb", rel: "questions/q.md", folderId: "f1" }],
      [{ root: "/kb", rel: "questions/q.md" }],
      [null],
    ]);
  });

  it("delivers a finished import to its page when it comes back, never one from the library", () => {
    const { result } = renderHook(() => useTopicImports());
    act(() => {
      result.current.setTarget({ root: "/kb", rel: "q.md", folderId: "f" });
      result.current.onImported(["b1"]);
      result.current.onImported(["b2"]);
      result.current.setTarget(null);
      result.current.onImported(["b3"]);
    });
    expect(result.current.eventFor("/other", "q.md")).toBeUndefined();
    expect(result.current.eventFor("/kb", "q.md")).toEqual({
      id: 1,
      root: "/kb",
      rel: "q.md",
      folderId: "f",
      ids: ["b1"],
    });
    act(() => result.current.consume(1));
    expect(result.current.eventFor("/kb", "q.md")).toEqual({
      id: 2,
      root: "/kb",
      rel: "q.md",
      folderId: "f",
      ids: ["b2"],
    });
    act(() => result.current.consume(2));
    expect(result.current.eventFor("/kb", "q.md")).toBeUndefined();
  });
});
