import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { SidebarProvider } from "@/components/ui/sidebar";
import { TooltipProvider } from "@/components/ui/tooltip";
import { booksStore } from "@/library/books-store";
import { librarySectionStore } from "@/library/library-section-store";
import { feedStore } from "@/feeds/feed-store";
import type { LibraryBook } from "@/library/types";
import { libraryBook } from "../../test/books";
import { buildPageRecord } from "@/wiki/index/page-record";
import { buildWikiIndex, emptyWikiIndex } from "@/wiki/index/wiki-index";
import { wikiIndexStore, type WikiIndexState } from "@/wiki/wiki-index-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { AppSidebar, questionCount } from "./AppSidebar";
import { SIDEBAR_OPEN_KEY, useSidebarState } from "./sidebar-state";
import type { AppTab } from "./page-route";

const book = (id: string, firstOpenedAt: number | null) => libraryBook(id, { firstOpenedAt });

const questions = (n: number, readFailures: string[] = []): WikiIndexState["index"] =>
  buildWikiIndex([
    ...Array.from({ length: n }, (_, i) => buildPageRecord(`questions/${i}.md`, "", 1)),
    ...readFailures.map((rel) => ({ rel, failed: true as const })),
  ]);

// The sidebar inside a provider driven by the shell's own sidebar state.
function Harness({ activeTab = "questions" as AppTab }) {
  const { open, setSidebarOpen } = useSidebarState(false);
  return (
    <TooltipProvider delay={0}>
      <SidebarProvider open={open} onOpenChange={setSidebarOpen}>
        <AppSidebar
          activeTab={activeTab}
          onSelectLibrary={vi.fn()}
          onSelectTopics={vi.fn()}
          onOpenSettings={vi.fn()}
        />
      </SidebarProvider>
    </TooltipProvider>
  );
}

const state = () => document.querySelector('[data-slot="sidebar"]')!.getAttribute("data-state");
const dots = () => screen.queryAllByRole("img", { name: "有未读内容" });
const click = (name: string) => {
  act(() => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
};

beforeEach(() => {
  booksStore.setState({ books: [book("a", 1)] });
  feedStore.setState({ unseenTodayCount: 0 });
  librarySectionStore.setState({ section: "shelf" });
  wikiTreeStore.setState({ root: null });
  wikiIndexStore.setState({
    index: emptyWikiIndex(),
    indexedRoot: null,
    loading: false,
    error: null,
  });
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("question count", () => {
  const ready: Parameters<typeof questionCount>[1] = {
    index: questions(3),
    indexedRoot: "/kb",
    loading: false,
    error: null,
  };
  it.each<[string, string | null, Partial<WikiIndexState>, number | null]>([
    ["a complete index of the chosen folder", "/kb", {}, 3],
    ["an index without questions", "/kb", { index: questions(0) }, 0],
    ["no folder chosen", null, {}, null],
    ["an index of another folder", "/other", {}, null],
    ["an index still loading", "/kb", { loading: true }, null],
    ["a failed index", "/kb", { error: "读取失败" }, null],
    ["unreadable pages", "/kb", { index: questions(3, ["questions/x.md"]) }, null],
  ])("%s", (_n, root, patch, expected) => {
    expect(questionCount(root, { ...ready, ...patch })).toBe(expected);
  });

  it("shows the badge 0 for an index without questions", () => {
    wikiTreeStore.setState({ root: "/kb" });
    wikiIndexStore.setState({ index: questions(0), indexedRoot: "/kb" });
    render(<Harness />);
    expect(screen.getByRole("button", { name: "主题" }).parentElement!.textContent).toContain("0");
  });
});

describe("unread mark", () => {
  it.each<[string, LibraryBook[], number, string[]]>([
    ["everything opened, nothing new today", [book("a", 1)], 0, []],
    ["a book never opened, and no feed", [book("a", 1), book("b", null)], 0, ["书架"]],
    ["an unseen feed item today", [book("a", 1)], 2, ["订阅"]],
    ["both", [book("b", null)], 1, ["书架", "订阅"]],
  ])("%s: a dot on %j", (_n, books, unseen, entries) => {
    booksStore.setState({ books });
    feedStore.setState({ unseenTodayCount: unseen });
    render(<Harness />);
    expect(dots().map((d) => d.closest("button")!.textContent)).toEqual(entries);
  });

  it("is nowhere while the sidebar is expanded and the library group closed, and at the corner once collapsed", () => {
    booksStore.setState({ books: [book("b", null)] });
    render(<Harness />);
    click("资料库");
    expect(screen.queryByRole("button", { name: "书架" })).toBeNull();
    expect(dots()).toHaveLength(0);
    click("折叠侧栏");
    expect(state()).toBe("collapsed");
    expect(dots()).toHaveLength(1);
  });
});

describe("library button while collapsed", () => {
  it.each([
    ["open", false],
    ["closed", true],
  ])(
    "expands the sidebar, stores it and shows the group open (group %s before)",
    (_n, closeFirst) => {
      render(<Harness />);
      if (closeFirst) click("资料库");
      click("折叠侧栏");
      expect(localStorage.getItem(SIDEBAR_OPEN_KEY)).toBe("false");
      click("资料库");
      expect(state()).toBe("expanded");
      expect(localStorage.getItem(SIDEBAR_OPEN_KEY)).toBe("true");
      expect(screen.getByRole("button", { name: "书架" })).toBeTruthy();
      // The shortcut's key as this platform names it (the tests run on Linux).
      expect(screen.getByRole("button", { name: "折叠侧栏" }).getAttribute("title")).toBe(
        "折叠侧栏（Ctrl+B）",
      );
    },
  );
});

it("marks the subscriptions entry alone as the current page", () => {
  librarySectionStore.setState({ section: "subscriptions" });
  render(<Harness activeTab="library" />);
  const current = [...document.querySelectorAll('[aria-current="page"]')].map((e) => e.textContent);
  expect(current).toEqual(["订阅"]);
  for (const name of ["书架", "订阅", "主题"]) {
    expect(screen.getByRole("button", { name }).getAttribute("aria-controls")).toBe(
      "app-page-panel",
    );
  }
});
