// The shelf with the books store's state set by hand; removal and loading are recorded.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { Bookshelf, shelfColumns } from "./Bookshelf";
import { booksStore } from "./books-store";
import type { LibraryBook } from "./types";
import { libraryBook as book } from "../../test/books";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));

const initial = booksStore.getState();
const loadBooks = vi.fn(async () => {});
const removeBook = vi.fn(async (_id: string) => {});
const loadRoot = vi.fn(async () => {});
const initialTree = wikiTreeStore.getState();

function shelf(books: LibraryBook[], error: string | null = null) {
  booksStore.setState({ books, error, loadBooks, removeBook });
  const handlers = {
    onOpenBookSpace: vi.fn(),
    onOpenBook: vi.fn(),
    onOpenWikiPage: vi.fn(),
    onImport: vi.fn(),
  };
  const view = render(<Bookshelf {...handlers} />);
  return {
    ...handlers,
    showing: (shown: boolean) => view.rerender(<Bookshelf {...handlers} shown={shown} />),
  };
}

const shown = () =>
  screen.queryAllByRole("button", { name: /^阅读：/ }).map((b) => b.getAttribute("aria-label"));

// happy-dom lays nothing out: every element reads as a box this large.
const BOX = { clientWidth: 800, clientHeight: 600 };
const boxes = Object.keys(BOX).map((key) => [
  key,
  Object.getOwnPropertyDescriptor(HTMLElement.prototype, key),
]);

beforeEach(() => {
  vi.clearAllMocks();
  wikiTreeStore.setState({ loadRoot: loadRoot });
  for (const [key, value] of Object.entries(BOX))
    Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => value });
});

afterEach(() => {
  booksStore.setState(initial);
  wikiTreeStore.setState(initialTree);
  for (const [key, descriptor] of boxes)
    if (descriptor) Object.defineProperty(HTMLElement.prototype, key as string, descriptor);
});

describe("the shelf", () => {
  it("loads the books when shown and sorts newest first, oldest first on request, keeping ties in store order", async () => {
    shelf([
      book("A", { createdAt: 2 }),
      book("B", { createdAt: 3 }),
      book("C", { createdAt: 2 }),
      book("D", { createdAt: 1 }),
    ]);
    expect(loadBooks).toHaveBeenCalledTimes(1);
    expect(loadRoot).toHaveBeenCalledTimes(1);
    expect(shown()).toEqual(["阅读：B", "阅读：A", "阅读：C", "阅读：D"]);
    await userEvent.click(screen.getByRole("button", { name: /最新添加/ }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "最早添加" }));
    expect(shown()).toEqual(["阅读：D", "阅读：A", "阅读：C", "阅读：B"]);
    expect(screen.getByRole("button", { name: /最早添加/ })).toBeTruthy();
  });

  it.each<[string, string | null, string]>([
    ["an empty library", null, "还没有资料"],
    ["a failed load", "no such table: transcript_segments", "资料读取失败，请重试。"],
  ])("shows %s as such", async (_name, error, text) => {
    const handlers = shelf([], error);
    expect(screen.getByText(text)).toBeTruthy();
    // The database's own words stay in the log.
    if (error !== null) expect(screen.queryByText(new RegExp(error))).toBeNull();
    if (error === null) {
      await userEvent.click(screen.getByRole("button", { name: "导入资料" }));
      expect(handlers.onImport).toHaveBeenCalledTimes(1);
    } else {
      await userEvent.click(screen.getByRole("button", { name: "重试" }));
      expect(loadBooks).toHaveBeenCalledTimes(2);
    }
  });
});

describe("a large shelf", () => {
  const many = (n: number) =>
    Array.from({ length: n }, (_, i) => book(`b${i}`, { createdAt: n - i }));

  it("draws only the rows in view, and the others as they scroll in", async () => {
    shelf(many(300));
    const first = shown();
    // 600 px show under three rows of five; two more rows are drawn ahead.
    expect(first.length).toBeGreaterThanOrEqual(15);
    expect(first.length).toBeLessThanOrEqual(30);
    expect(first[0]).toBe("阅读：b0");
    const scroller = screen.getByRole("region", { name: "书架" });
    await act(async () => {
      scroller.scrollTop = 216 * 40;
      fireEvent.scroll(scroller);
    });
    const later = shown();
    expect(later).toContain("阅读：b200");
    expect(later).not.toContain("阅读：b0");
    expect(later.length).toBeLessThanOrEqual(40);
  });

  it("keeps the cards of unchanged books when the list is read again", async () => {
    const books = many(20);
    shelf(books);
    const before = screen.getByRole("button", { name: "阅读：b1" });
    const fresh = books.map((b) => ({ ...b }));
    fresh[0] = { ...fresh[0]!, title: "改过" };
    loadBooks.mockImplementationOnce(async () => {
      const { reuseUnchanged } = await import("./books-store");
      booksStore.setState((s) => ({ books: reuseUnchanged(s.books, fresh) }));
    });
    await act(async () => void booksStore.getState().loadBooks());
    expect(booksStore.getState().books[1]).toBe(books[1]);
    expect(booksStore.getState().books[0]).toBe(fresh[0]);
    expect(screen.getByRole("button", { name: "阅读：b1" })).toBe(before);
    expect(screen.getByRole("button", { name: "阅读：改过" })).toBeTruthy();
  });

  it("keeps its cards while another tab is on show, and reads the books again when shown", () => {
    const { showing } = shelf(many(20));
    const before = screen.getByRole("button", { name: "阅读：b1" });
    showing(false);
    showing(true);
    expect(loadBooks).toHaveBeenCalledTimes(2);
    expect(loadRoot).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("button", { name: "阅读：b1" })).toBe(before);
  });

  it.each<[number, number]>([
    [0, 1],
    [143, 1],
    [304, 2],
    [783, 4],
    [784, 5],
    [2000, 5],
  ])("fits as many 144 px columns as %i px hold: %i", (width, columns) => {
    expect(shelfColumns(width)).toBe(columns);
  });
});

describe("book cards", () => {
  it("names untitled books, marks unread ones and media, and reads the book from its cover", async () => {
    const handlers = shelf([
      book("t", {
        title: "",
        format: "transcript",
        firstOpenedAt: null,
        sourceUrl: "https://www.example.org/a",
      }),
    ]);
    expect(screen.getByText("未命名资料")).toBeTruthy();
    expect(screen.getByText("example.org")).toBeTruthy();
    expect(screen.getByRole("img", { name: "未读" })).toBeTruthy();
    expect(screen.getByRole("img", { name: "音视频" })).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "阅读：未命名资料" }));
    expect(handlers.onOpenBook).toHaveBeenCalledWith("t");
  });

  it("falls back to the title face when the cover fails, and does not try the image again", () => {
    shelf([book("c", { title: "Covered", coverData: "data:image/png;base64,AAAA" })]);
    const card = screen.getByTestId("book-card");
    const image = card.querySelector("img");
    expect(image).not.toBeNull();
    expect(within(card).queryByText("Covered")).toBeNull();
    fireEvent.error(image!);
    expect(card.querySelector("img")).toBeNull();
    expect(within(card).getByText("Covered")).toBeTruthy();
  });

  it("lists the source page only when the book has one", async () => {
    const handlers = shelf([book("s")]);
    await userEvent.click(screen.getByRole("button", { name: "更多操作：s" }));
    const items = (await screen.findAllByRole("menuitem")).map((i) => i.textContent);
    expect(items).toEqual(["资料空间", "复制书籍 ID写来源页 frontmatter 的 book_id 时用", "移除"]);
    await userEvent.click(screen.getByRole("menuitem", { name: "资料空间" }));
    expect(handlers.onOpenBookSpace).toHaveBeenCalledWith("s");
  });
});

describe("removal", () => {
  async function remove(title: string) {
    await userEvent.click(screen.getByRole("button", { name: `更多操作：${title}` }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "移除" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText(`移除《${title}》？`)).toBeTruthy();
    expect(within(dialog).getByText("该书的摘录与划线将一并删除，此操作不可恢复。")).toBeTruthy();
    return dialog;
  }

  it("removes through the dialog and reports success", async () => {
    shelf([book("b1", { title: "三体" })]);
    const dialog = await remove("三体");
    await userEvent.click(within(dialog).getByRole("button", { name: "删除" }));
    await act(async () => {});
    expect(removeBook).toHaveBeenCalledWith("b1");
    expect(toast.success).toHaveBeenCalledWith("已移除《三体》");
  });

  it.each<[string, unknown, string]>([
    ["a plain-text failure", "FOREIGN KEY constraint failed", "移除失败，请重试"],
    ["an error object", new Error("磁盘已满"), "磁盘已满"],
  ])("reports %s", async (_name, failure, message) => {
    removeBook.mockRejectedValueOnce(failure);
    shelf([book("b1", { title: "三体" })]);
    const dialog = await remove("三体");
    await userEvent.click(within(dialog).getByRole("button", { name: "删除" }));
    await act(async () => {});
    expect(toast.error).toHaveBeenCalledWith(message);
    expect(toast.success).not.toHaveBeenCalled();
  });

  it("names an untitled book as its card does", async () => {
    shelf([book("u", { title: "" })]);
    const dialog = await remove("未命名资料");
    await userEvent.click(within(dialog).getByRole("button", { name: "删除" }));
    await act(async () => {});
    expect(toast.success).toHaveBeenCalledWith("已移除《未命名资料》");
  });

  it("cancels without removing", async () => {
    shelf([book("b1", { title: "三体" })]);
    const dialog = await remove("三体");
    await userEvent.click(within(dialog).getByRole("button", { name: "取消" }));
    expect(removeBook).not.toHaveBeenCalled();
  });
});
