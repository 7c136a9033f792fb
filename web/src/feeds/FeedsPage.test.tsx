// The inbox views over a feed store set by hand; nothing is stored (no desktop shell).
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FEED_CATALOGUE } from "./catalogue";
import { feedStore } from "./feed-store";
import { FeedsPage, type FeedsPageProps } from "./FeedsPage";
import type { FeedItem } from "./types";
import { feedRecord } from "../../test/feeds";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));

const initial = feedStore.getState();
afterEach(() => feedStore.setState(initial));

const feed = feedRecord({ id: "f1", title: "Harbour", url: "https://harbour.example/feed" });

function item(id: string, publishedAt: number, fields: Partial<FeedItem> = {}): FeedItem {
  return {
    id,
    feedId: "f1",
    guid: id,
    title: `Entry ${id}`,
    link: null,
    summary: `Summary ${id}`,
    contentHtml: null,
    publishedAt,
    fetchedAt: publishedAt,
    status: "seen",
    savedBookId: null,
    ...fields,
  };
}

function page(props: Partial<FeedsPageProps> = {}) {
  const handlers = {
    onOpenItem: vi.fn(),
    onOpenManager: vi.fn(),
    onOpenInbox: vi.fn(),
    onOpenBook: vi.fn(),
    onOpenSavedBook: vi.fn(),
  };
  const view = render(<FeedsPage {...handlers} {...props} />);
  return {
    ...handlers,
    rerender: (p: Partial<FeedsPageProps>) => view.rerender(<FeedsPage {...handlers} {...p} />),
  };
}

describe("the item view", () => {
  const now = Date.now();
  const items = [item("a", now - 1000), item("b", now - 2000), item("c", now - 3000)];

  it("moves with j and k, but not with a modifier, from a field or past the ends", async () => {
    feedStore.setState({ feeds: [feed], items });
    const { onOpenItem, rerender } = page({ view: "item", itemId: "c" });
    await userEvent.keyboard("j");
    expect(onOpenItem).not.toHaveBeenCalled();
    await userEvent.keyboard("{Control>}k{/Control}");
    expect(onOpenItem).not.toHaveBeenCalled();
    await userEvent.keyboard("k");
    expect(onOpenItem).toHaveBeenLastCalledWith("b");

    rerender({ view: "item", itemId: "a" });
    const input = document.createElement("input");
    document.body.append(input);
    input.focus();
    await userEvent.keyboard("j");
    expect(input.value).toBe("j");
    expect(onOpenItem).toHaveBeenCalledTimes(1);
    input.remove();
    await userEvent.keyboard("{ArrowRight}");
    expect(onOpenItem).toHaveBeenLastCalledWith("b");
    expect(screen.getByRole("button", { name: "上一篇" })).toHaveProperty("disabled", true);
  });

  it("goes back to the inbox when its entry leaves, and says so for one never there", async () => {
    feedStore.setState({ feeds: [feed], items });
    const { onOpenInbox, rerender } = page({ view: "item", itemId: "b" });
    act(() => feedStore.setState({ items: [items[0]!] }));
    expect(onOpenInbox).toHaveBeenCalledTimes(1);

    rerender({ view: "item", itemId: "zzz" });
    expect(screen.getByText("这条内容已不在收件箱里。")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "返回收件箱" }));
    expect(onOpenInbox).toHaveBeenCalledTimes(2);
  });

  it("shows the summary of an entry without text or link, or the title-only note", () => {
    feedStore.setState({
      feeds: [feed],
      items: [item("a", now), item("b", now - 1, { summary: null })],
    });
    const { rerender } = page({ view: "item", itemId: "a" });
    expect(screen.getByText("Summary a")).toBeTruthy();
    rerender({ view: "item", itemId: "b" });
    expect(screen.getByText("这个源只给了标题，正文要到原文去看。")).toBeTruthy();
    expect(screen.queryByText("在浏览器打开原文")).toBeNull();
  });
});

describe("the inbox list", () => {
  const now = Date.now();
  // Newest first: entry 0 is the newest.
  const entries = (n: number) => Array.from({ length: n }, (_, i) => item(`e${i}`, now - i * 1000));
  const rows = () =>
    [...document.querySelectorAll("[data-feed-item]")].map((r) => r.getAttribute("data-feed-item"));
  const ids = (n: number) => entries(n).map((i) => i.id);

  it("draws a long inbox's first rows at once and every row a frame later, each time it fills again", async () => {
    feedStore.setState({ feeds: [feed], items: entries(120) });
    page();
    expect(rows()).toEqual(ids(50));
    await vi.waitFor(() => expect(rows()).toEqual(ids(120)), { timeout: 5_000 });

    act(() => feedStore.setState({ items: [] }));
    expect(rows()).toEqual([]);
    act(() => feedStore.setState({ items: entries(120) }));
    expect(rows()).toEqual(ids(50));
    await vi.waitFor(() => expect(rows()).toEqual(ids(120)), { timeout: 5_000 });
  });

  it.each([
    ["grows past the first rows", 30, 80],
    ["is updated in place", 120, 120],
  ])("keeps every row drawn when a shown list %s", async (_, before, after) => {
    feedStore.setState({ feeds: [feed], items: entries(before) });
    page();
    await vi.waitFor(() => expect(rows()).toEqual(ids(before)), { timeout: 5_000 });
    const next = entries(after).map((i) => ({ ...i, status: "unseen" as const }));
    act(() => feedStore.setState({ items: next }));
    expect(rows()).toEqual(ids(after));
  });

  // Rows and feed entries keep their drawing while their own values stay; each change below
  // must still reach the row or entry it concerns, and only that one.
  const rowText = (id: string) => document.querySelector(`[data-feed-item="${id}"]`)!.textContent;
  const dot = () => screen.queryByRole("img", { name: "Harbour有未看内容" });
  it.each([
    [
      "an entry saved",
      () =>
        feedStore.setState((s) => ({
          items: s.items.map((i) => (i.id === "e1" ? { ...i, status: "saved" as const } : i)),
        })),
      () => {
        expect(rowText("e1")).toContain("已收录");
        expect(rowText("e0")).not.toContain("已收录");
      },
    ],
    [
      "the feed renamed",
      () => feedStore.setState((s) => ({ feeds: s.feeds.map((f) => ({ ...f, title: "Pier" })) })),
      () => {
        expect(rowText("e0")).toContain("Pier");
        expect(rowText("e2")).toContain("Pier");
        expect(within(screen.getByRole("navigation")).getByText("Pier")).toBeTruthy();
      },
    ],
    [
      "the last unseen entry seen",
      () =>
        feedStore.setState((s) => ({
          items: s.items.map((i) => ({ ...i, status: "seen" as const })),
        })),
      () => {
        expect(dot()).toBeNull();
        expect(screen.queryByRole("img", { name: "未看" })).toBeNull();
      },
    ],
  ])("shows %s in the rows and the sidebar at once", (_, change, check) => {
    const unseenFirst = entries(3).map((i, n) =>
      n === 0 ? { ...i, status: "unseen" as const } : i,
    );
    feedStore.setState({ feeds: [feed], items: unseenFirst });
    page();
    expect(dot()).toBeTruthy();
    act(change);
    check();
  });
});

describe("the manager", () => {
  it("reads 已全部关注, disabled, on a category whose entries are all followed", async () => {
    const business = FEED_CATALOGUE.categories.find((c) => c.id === "business")!;
    feedStore.setState({
      feeds: business.feeds.map((e, i) => feedRecord({ id: `c${i}`, title: e.title, url: e.url })),
    });
    page({ view: "manager" });
    await userEvent.click(screen.getByRole("tab", { name: /^商业、产品与深度阅读 · 7\/7$/ }));
    expect(screen.getByRole("button", { name: "已全部关注" })).toHaveProperty("disabled", true);
  });

  it.each([
    ["a blank title keeps the old one", "   {Enter}", null],
    ["Escape cancels", "New{Escape}", null],
    ["Enter saves the trimmed title", "  Pier notes  {Enter}", "Pier notes"],
  ])("renames in place: %s", async (_name, typed, saved) => {
    const updateFeed = vi.fn(async () => {});
    feedStore.setState({ feeds: [feed], updateFeed });
    page({ view: "manager" });
    const row = screen.getByRole("row", { name: /Harbour/ });
    await userEvent.click(within(row).getByRole("button", { name: "更多操作：Harbour" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "重命名" }));
    const field = within(row).getByRole("textbox", { name: "重命名" });
    expect(field).toBe(document.activeElement);
    await userEvent.keyboard(typed);
    if (saved) expect(updateFeed).toHaveBeenCalledWith("f1", { title: saved });
    else expect(updateFeed).not.toHaveBeenCalled();
    expect(within(row).queryByRole("textbox")).toBeNull();
  });
});

describe("the sidebar and the add dialog", () => {
  it("pauses a feed and changes nothing else from its settings", async () => {
    const updateFeed = vi.fn(async () => {});
    feedStore.setState({ feeds: [feed], updateFeed });
    page();
    await userEvent.click(screen.getByRole("button", { name: "更多操作：Harbour" }));
    expect(
      screen.getByRole("menuitem", { name: "全部标记已看" }).hasAttribute("data-disabled"),
    ).toBe(true);
    await userEvent.click(screen.getByRole("menuitem", { name: "设置…" }));
    const pause = await screen.findByRole("switch", { name: "暂停监测" });
    expect(pause.getAttribute("aria-checked")).toBe("false");
    await userEvent.click(pause);
    expect(updateFeed).toHaveBeenCalledExactlyOnceWith("f1", { enabled: false });
  });

  it("shows a failed subscription under the field until the text changes", async () => {
    const addFeed = vi.fn(async () => {
      throw new Error("这个网站没有公开订阅源（RSS/Atom）。");
    });
    feedStore.setState({ feeds: [feed], addFeed });
    page();
    await userEvent.click(screen.getByRole("button", { name: "添加来源" }));
    const field = await screen.findByRole("textbox", { name: "订阅地址" });
    const add = screen.getByRole("button", { name: "添加" });
    expect(add).toHaveProperty("disabled", true);
    await userEvent.type(field, "  https://plain.example/  {Enter}");
    expect(addFeed).toHaveBeenCalledWith("https://plain.example/");
    expect((await screen.findByRole("alert")).textContent).toBe(
      "这个网站没有公开订阅源（RSS/Atom）。",
    );
    await userEvent.type(field, "x");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
