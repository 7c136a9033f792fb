// The reader shell around a book from the books store: its layouts, keys, TOC and settings.
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { booksStore } from "@/library/books-store";
import type { LibraryBook } from "@/library/types";
import { libraryBook } from "../../test/books";
import { readerChromeStore } from "./reader-chrome-store";
import { readerSettingsStore } from "./reader-settings-store";
import { CLOSED_BUBBLE, translationStore } from "./translation-store";
import { ReaderView } from "./ReaderView";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));
const keys = vi.hoisted(() => ({
  getSiliconFlowKey: vi.fn(async () => ""),
  setSiliconFlowKey: vi.fn(async (_k: string) => {}),
  setDeepSeekKey: vi.fn(async (_k: string) => {}),
}));
vi.mock("@/ai/api-keys", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/ai/api-keys")>()),
  ...keys,
}));
const desktop = vi.hoisted(() => ({ on: true }));
vi.mock("@/lib/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/shell")>()),
  isDesktopApp: () => desktop.on,
}));

const initial = {
  books: booksStore.getState(),
  settings: readerSettingsStore.getState(),
  translations: translationStore.getState(),
};
let slot: HTMLDivElement;

const book = (fields: Partial<LibraryBook>) =>
  libraryBook("b1", { progress: { progressPercent: 20 }, ...fields });

function open(b: LibraryBook | null) {
  booksStore.setState({ books: b ? [b] : [], saveProgress: vi.fn(async () => {}) });
  const onClose = vi.fn();
  const view = render(<ReaderView bookId="b1" shell={{ onClose }} />);
  return { onClose, view };
}

beforeEach(() => {
  desktop.on = true;
  vi.clearAllMocks();
  readerSettingsStore.setState({ load: vi.fn(async () => {}), update: vi.fn(async () => {}) });
  translationStore.setState({ loadApiKey: vi.fn(async () => {}), bubble: { ...CLOSED_BUBBLE } });
  slot = document.createElement("div");
  document.body.appendChild(slot);
  readerChromeStore.setState({ actionsSlot: slot, immersive: false });
});

afterEach(() => {
  slot.remove();
  booksStore.setState(initial.books);
  readerSettingsStore.setState(initial.settings);
  translationStore.setState(initial.translations);
  readerChromeStore.setState({ actionsSlot: null, immersive: false });
});

const press = (key: string, init: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  act(() => void window.dispatchEvent(event));
  return event;
};

describe("the reader's layouts", () => {
  it("says when the book is not in the library, also after it was removed while open", () => {
    const { view } = open(book({}));
    expect(screen.queryByText("书籍不存在")).toBeNull();
    act(() => booksStore.setState({ books: [] }));
    expect(screen.getByText("书籍不存在")).toBeTruthy();
    view.unmount();
  });

  it("cannot open an EPUB outside the desktop shell without its picked file, and goes back", async () => {
    desktop.on = false;
    const { onClose } = open(book({}));
    expect(screen.getByText("无法打开此书")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "返回" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<[LibraryBook["format"], string[]]>([
    ["epub", ["目录", "设置"]],
    ["article", ["设置"]],
    ["pdf", []],
  ])("puts the %s reader's buttons into the header", (format, buttons) => {
    open(book({ format }));
    expect(
      within(slot)
        .queryAllByRole("button")
        .map((b) => b.getAttribute("aria-label")),
    ).toEqual(buttons);
  });

  it("stores 1 % at the first opening of a book other than EPUB", () => {
    open(book({ format: "pdf", progress: undefined }));
    expect(booksStore.getState().saveProgress).toHaveBeenCalledWith(
      "b1",
      expect.objectContaining({ progressPercent: 1 }),
    );
    expect(screen.getByTestId("reader-progress-pill").textContent).toBe("第 1 页 --");
  });
});

describe("keys", () => {
  it("steps back with Escape: the bubble, then immersive mode, then the TOC, then the reader", async () => {
    const { onClose } = open(book({ toc: [] }));
    await userEvent.click(within(slot).getByRole("button", { name: "目录" }));
    expect(screen.getByText("暂无目录")).toBeTruthy();
    act(() => translationStore.getState().setBubble({ showActionBar: true }));

    press("Escape");
    // One press closes the bubble, and the panel closes itself on the same press.
    expect(translationStore.getState().bubble.showActionBar).toBe(false);
    expect(screen.queryByText("暂无目录")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    press("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("takes the page keys outside fields and the TOC, without scrolling", () => {
    open(book({ format: "article" }));
    expect(press("ArrowDown").defaultPrevented).toBe(true);
    expect(press(" ", { shiftKey: true }).defaultPrevented).toBe(true);
    const field = document.createElement("input");
    document.body.appendChild(field);
    const typed = new KeyboardEvent("keydown", { key: " ", bubbles: true, cancelable: true });
    act(() => void field.dispatchEvent(typed));
    expect(typed.defaultPrevented).toBe(false);
    field.remove();
  });

  it("a press on the TOC toggle closes the open TOC once", async () => {
    open(book({ toc: [] }));
    const toggle = within(slot).getByRole("button", { name: "目录" });
    await userEvent.click(toggle);
    expect(screen.queryByText("暂无目录")).not.toBeNull();
    await userEvent.click(toggle);
    expect(screen.queryByText("暂无目录")).toBeNull();
  });
});

describe("the settings sheet", () => {
  it("changes the font at once and leaves Escape to the sheet", async () => {
    const { onClose } = open(book({}));
    await userEvent.click(within(slot).getByRole("button", { name: "设置" }));
    const sheet = await screen.findByRole("dialog", { name: "设置" });
    await userEvent.click(within(sheet).getByRole("button", { name: "Georgia" }));
    expect(readerSettingsStore.getState().update).toHaveBeenCalledWith({
      fontFamily: '"Georgia", serif',
    });
    await userEvent.click(within(sheet).getByRole("button", { name: "20" }));
    expect(readerSettingsStore.getState().update).toHaveBeenCalledWith({ fontSize: 20 });
    await userEvent.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
  });

  const deepSeek = {
    section: "翻译 · DeepSeek Key",
    placeholder: "sk-...",
    save: "保存",
    setter: keys.setDeepSeekKey,
    saved: "API Key 已保存",
  };
  const siliconFlow = {
    section: "语义检索 · 硅基流动 Key",
    placeholder: "sk-...（硅基流动）",
    save: "保存硅基流动 API Key",
    setter: keys.setSiliconFlowKey,
    saved: "硅基流动 API Key 已保存",
  };
  it.each<[string, typeof deepSeek, boolean]>([
    ["stores the DeepSeek key and says so", deepSeek, false],
    ["stores the SiliconFlow key and says so", siliconFlow, false],
    ["reports a failed DeepSeek keychain write once and claims no success", deepSeek, true],
    ["reports a failed SiliconFlow keychain write once and claims no success", siliconFlow, true],
  ])("%s", async (_name, key, fail) => {
    if (fail) key.setter.mockRejectedValueOnce("no keychain");
    vi.spyOn(console, "error").mockImplementation(() => {});
    open(book({}));
    await userEvent.click(within(slot).getByRole("button", { name: "设置" }));
    const sheet = await screen.findByRole("dialog", { name: "设置" });
    await userEvent.type(
      within(within(sheet).getByRole("region", { name: key.section })).getByPlaceholderText(
        key.placeholder,
      ),
      "sk-abc",
    );
    await userEvent.click(within(sheet).getByRole("button", { name: key.save }));
    expect(key.setter).toHaveBeenCalledWith("sk-abc");
    expect(vi.mocked(toast.success).mock.calls).toEqual(fail ? [] : [[key.saved]]);
    expect(vi.mocked(toast.error).mock.calls).toEqual(
      fail ? [["保存失败：无法写入 Keychain"]] : [],
    );
  });
});

describe("the selection bubble", () => {
  it("shows a view's selection, and asks for a key before translating without one", async () => {
    open(book({ format: "article" }));
    act(() =>
      translationStore.getState().setBubble({
        showActionBar: true,
        x: 300,
        y: 200,
        yBottom: 220,
        selectedText: "serendipity",
        cfiRange: "para:3",
        contextSentence: "By serendipity.",
      }),
    );
    await userEvent.click(screen.getByTitle("翻译"));
    expect(screen.queryByRole("toolbar")).toBeNull();
    expect(
      within(screen.getByRole("dialog", { name: "翻译" })).getByText(
        "请先在右上角设置中填写 DeepSeek API Key",
      ),
    ).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(translationStore.getState().bubble).toEqual(CLOSED_BUBBLE);
  });
});
