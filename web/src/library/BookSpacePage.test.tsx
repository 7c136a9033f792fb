// The book space with the books and knowledge stores set by hand; the embedded knowledge page
// is a stand-in whose save can fail.
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useImperativeHandle } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import type { TopicPageProps } from "@/wiki/TopicPage";
import type { PageNavigationHandle } from "@/wiki/types";
import { buildPageRecord } from "@/wiki/index/page-record";
import { buildWikiIndex } from "@/wiki/index/wiki-index";
import { wikiIndexStore } from "@/wiki/wiki-index-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { BookSpacePage } from "./BookSpacePage";
import { booksStore } from "./books-store";
import type { LibraryBook } from "./types";
import { libraryBook } from "../../test/books";

const book = (fields: Partial<LibraryBook> = {}) =>
  libraryBook("b1", { title: "三体", author: "刘慈欣", ...fields });

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));
const pageSave = vi.hoisted(() => ({ ok: true }));
vi.mock("@/wiki/TopicPage", () => ({
  TopicPage({ rel, navigationRef }: TopicPageProps) {
    useImperativeHandle(navigationRef, () => ({ flush: async () => pageSave.ok }), []);
    return <div>page {rel}</div>;
  },
}));

const loadRoot = vi.fn(async () => {});
const initial = {
  books: booksStore.getState(),
  tree: wikiTreeStore.getState(),
  index: wikiIndexStore.getState(),
};

function space(selectedRel?: string | null) {
  const handlers = {
    onSelectPage: vi.fn(),
    onBack: vi.fn(),
    onOpenBook: vi.fn(),
    onOpenPage: vi.fn(),
  };
  const nav = { current: null as PageNavigationHandle | null };
  render(<BookSpacePage bookId="b1" selectedRel={selectedRel} navigationRef={nav} {...handlers} />);
  return { ...handlers, nav };
}

const refresh = vi.fn(async () => {});

function knowledgeReady(
  pages: Record<string, string> = { "sources/三体.md": "---\nbook_id: b1\n---\n" },
) {
  wikiTreeStore.setState({ root: "/kb" });
  wikiIndexStore.setState({
    indexedRoot: "/kb",
    index: buildWikiIndex(
      Object.entries(pages).map(([rel, text]) => buildPageRecord(rel, text, 1)),
    ),
  });
}

beforeEach(() => {
  vi.clearAllMocks();
  wikiTreeStore.setState({ loadRoot: loadRoot });
  wikiIndexStore.setState({ refresh });
  pageSave.ok = true;
});

afterEach(() => {
  booksStore.setState(initial.books);
  wikiTreeStore.setState(initial.tree);
  wikiIndexStore.setState(initial.index);
});

describe("the book space", () => {
  it.each<[string, Partial<{ loading: boolean; error: string | null }>, string]>([
    ["while the books load", { loading: true }, "正在加载资料…"],
    ["after a failed load", { error: "disk I/O error" }, "资料读取失败，请返回资料库重试。"],
    ["for a removed book", {}, "这份资料已不存在。"],
  ])("without its book says so %s, and goes back", async (_name, state, message) => {
    booksStore.setState({ books: [], loading: false, error: null, ...state });
    const { onBack } = space();
    expect(screen.getByText(message)).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "返回资料库" }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Partial<LibraryBook>, string | null]>([
    ["an unread book", {}, "阅读原文"],
    ["a started book", { progress: { progressPercent: 3 } }, "继续阅读"],
    ["a transcript not yet ready", { format: "transcript", transcriptReady: false }, null],
  ])("shows the book text card of %s", async (_name, fields, button) => {
    booksStore.setState({ books: [book(fields)] });
    const { onOpenBook, onSelectPage } = space();
    const card = screen.getByRole("region", { name: "原文" });
    if (button) {
      await userEvent.click(within(card).getByRole("button", { name: button }));
      expect(onOpenBook).toHaveBeenCalledWith("b1");
    } else {
      // No reading button: only the transcription's own retry.
      expect(
        within(card)
          .getAllByRole("button")
          .map((b) => b.textContent),
      ).toEqual(["重试"]);
      expect(within(card).getByText("转写完成后即可阅读原文。")).toBeTruthy();
    }
    // Without a knowledge-base folder nothing is chosen, and the groups show no count.
    expect(screen.getByText("尚未设置知识库目录，仍可阅读原文。")).toBeTruthy();
    expect(screen.getAllByText("—")).toHaveLength(3);
    expect(screen.getByText("尚未整理来源页")).toBeTruthy();
    expect(onSelectPage).not.toHaveBeenCalled();
  });

  it("chooses the first source page once the space is ready", () => {
    booksStore.setState({ books: [book()] });
    knowledgeReady();
    const { onSelectPage } = space();
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(onSelectPage).toHaveBeenCalledWith("sources/三体.md");
    expect(screen.getByText("暂无关联概念")).toBeTruthy();
  });

  it("lists the concepts and entities linked with the book's sources", () => {
    booksStore.setState({ books: [book()] });
    knowledgeReady({
      "sources/三体.md": "---\nbook_id: b1\n---\n[[黑暗森林]] [[叶文洁]]",
      "concepts/黑暗森林.md": "",
      "concepts/无关.md": "",
      "entities/叶文洁.md": "",
    });
    space(null);
    const tree = screen.getByRole("navigation", { name: "书籍空间目录" });
    expect(within(tree).getByRole("button", { name: "黑暗森林" })).toBeTruthy();
    expect(within(tree).getByRole("button", { name: "叶文洁" })).toBeTruthy();
    expect(within(tree).queryByRole("button", { name: "无关" })).toBeNull();
  });

  it("offers to read the index again after it failed", async () => {
    booksStore.setState({ books: [book()] });
    knowledgeReady();
    wikiIndexStore.setState({ error: "知识库读取失败，已保留上次内容与地图位置" });
    space(null);
    expect(screen.getByText("相关知识读取失败。")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "重试" }));
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it("stays when the open page cannot be saved, and moves on once it can", async () => {
    booksStore.setState({ books: [book()] });
    knowledgeReady();
    const { onSelectPage, onBack, nav } = space("sources/三体.md");
    expect(screen.getByText("page sources/三体.md")).toBeTruthy();
    const tree = screen.getByRole("navigation", { name: "书籍空间目录" });
    expect(
      within(tree)
        .getAllByRole("button", { name: "三体" })
        .map((b) => b.getAttribute("aria-current")),
    ).toEqual([null, "page"]);

    pageSave.ok = false;
    await userEvent.click(screen.getByRole("button", { name: "原文" }));
    await userEvent.click(
      within(screen.getByRole("navigation", { name: "资料库导航" })).getByRole("button", {
        name: "资料库",
      }),
    );
    expect(vi.mocked(toast.error).mock.calls).toEqual([
      ["正文保存失败，请重试后离开"],
      ["正文保存失败，请重试后离开"],
    ]);
    expect(onSelectPage).not.toHaveBeenCalled();
    expect(onBack).not.toHaveBeenCalled();

    pageSave.ok = true;
    await userEvent.click(screen.getByRole("button", { name: "原文" }));
    expect(onSelectPage).toHaveBeenCalledWith(null);
    // The knowledge-base folder changed meanwhile: the page stack must not leave on this answer.
    act(() => wikiTreeStore.setState({ root: "/other" }));
    expect(await nav.current!.flush()).toBe(false);
  });
});
