// The import dialog with a stubbed picker and the books store's import answered by hand:
// which sources reach the import, which toasts each batch of outcomes gives, when it closes.
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { booksStore, type ImportBatchControl, type ImportOutcome } from "@/library/books-store";
import { libraryBook } from "../../test/books";
import { ImportDialog } from "./ImportDialog";
import { pickImportFiles } from "./pick-files";
import type { ImportSource, ScanStatus } from "./types";

vi.mock("sonner", () => ({
  toast: { success: vi.fn(), warning: vi.fn(), error: vi.fn(), info: vi.fn() },
}));
vi.mock("./pick-files", () => ({ pickImportFiles: vi.fn() }));

const initial = booksStore.getState();
// Typing without pauses between keys.
const user = userEvent.setup({ delay: null });
const picked = vi.mocked(pickImportFiles);

type Answer = (
  sources: ImportSource[],
  onScan?: (id: string, s: ScanStatus) => void,
  control?: ImportBatchControl,
) => unknown;
function answerImports(answer: Answer) {
  const importBooks = vi.fn(
    async (
      sources: ImportSource[],
      onScan?: (id: string, s: ScanStatus) => void,
      _onClassify?: unknown,
      control?: ImportBatchControl,
    ) => (await answer(sources, onScan, control)) as ImportOutcome[],
  );
  booksStore.setState({ importBooks });
  return importBooks;
}

const book = (path: string, format: "epub" | "article" | "transcript" = "epub"): ImportOutcome => ({
  filePath: path,
  book: libraryBook("id:" + path, { filePath: path, format }),
});
const refused = (
  path: string,
  error: "DUPLICATE" | "PARSE_FAILED",
  message: string = error,
): ImportOutcome => ({
  filePath: path,
  error,
  errorMessage: message,
});
const paths = (...list: string[]): ImportSource[] => list.map((path) => ({ type: "path", path }));

function dialog(onImported: (ids: string[]) => void | Promise<void> = vi.fn()) {
  const onOpenChange = vi.fn();
  render(<ImportDialog open onOpenChange={onOpenChange} onImported={onImported} />);
  return { onOpenChange, onImported };
}

const toasts = () => ({
  success: vi.mocked(toast.success).mock.calls.map(([t]) => t),
  warning: vi.mocked(toast.warning).mock.calls.map(([t]) => t),
  error: vi.mocked(toast.error).mock.calls.map(([t]) => t),
});

const chooseFiles = () => user.click(screen.getByRole("button", { name: /点击选择文件/ }));

// Pastes into the field, then presses the given keys.
async function paste(field: HTMLElement, text: string, keys = "") {
  await user.click(field);
  await user.paste(text);
  if (keys) await user.keyboard(keys);
}

async function openLinkTab() {
  await user.click(screen.getByRole("tab", { name: "粘贴链接" }));
  return screen.getByRole("textbox", { name: "网页地址" });
}

beforeEach(() => {
  vi.clearAllMocks();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  booksStore.setState(initial);
  vi.restoreAllMocks();
});

describe("the file tab", () => {
  it("drops the files of other formats with one toast naming each extension once, and imports the rest", async () => {
    picked.mockResolvedValue(paths("/b/a.epub", "/b/b.docx", "/b/c.DOCX", "/b/d.Key"));
    const importBooks = answerImports((sources) => sources.map((s) => book(s.path)));
    const { onOpenChange, onImported } = dialog();
    await chooseFiles();
    await waitFor(() =>
      expect(toasts().error).toEqual([
        "暂不支持该格式（.docx、.key），目前支持 epub/pdf/txt 与 mp4/mov/m4a/mp3/wav",
      ]),
    );
    expect(importBooks.mock.calls[0]![0]).toEqual(paths("/b/a.epub"));
    expect(toasts().success).toEqual(["已导入 1 个文件"]);
    expect(onImported).toHaveBeenCalledWith(["id:/b/a.epub"]);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it.each([
    {
      name: "new books with a duplicate and a failure close the dialog with three toasts",
      outcomes: [
        book("/a.epub"),
        refused("/b.pdf", "DUPLICATE"),
        book("/c.txt"),
        refused("/d.pdf", "PARSE_FAILED"),
      ],
      success: ["已导入 2 个文件"],
      warning: ["1 个文件已在书架中"],
      error: ["1 个文件解析失败"],
      ids: [[["id:/a.epub", "id:/c.txt"]]],
      closes: true,
    },
    {
      name: "duplicates only keep the dialog open",
      outcomes: [refused("/b.pdf", "DUPLICATE"), refused("/e.pdf", "DUPLICATE")],
      success: [],
      warning: ["2 个文件已在书架中"],
      error: [],
      ids: [],
      closes: false,
    },
  ])("$name", async ({ outcomes, success, warning, error, ids, closes }) => {
    picked.mockResolvedValue(paths(...outcomes.map((o) => o.filePath)));
    answerImports(() => outcomes);
    const { onOpenChange, onImported } = dialog();
    await chooseFiles();
    await waitFor(() => expect(toasts()).toEqual({ success, warning, error }));
    expect(vi.mocked(onImported).mock.calls).toEqual(ids);
    expect(onOpenChange.mock.calls.length > 0).toBe(closes);
  });

  it("lists every failed file with its reason beside the count, and keeps the list on screen", async () => {
    const outcomes = [
      book("/b/a.epub"),
      refused("/b/hang.epub", "PARSE_FAILED", "IMPORT_TIMEOUT"),
      refused("/b/huge.txt", "PARSE_FAILED", "FILE_TOO_LARGE: 300 MB > 64 MB"),
      refused("/b/bad.epub", "PARSE_FAILED", "Error: 书中缺少 OEBPS/ch2.xhtml"),
    ];
    picked.mockResolvedValue(paths(...outcomes.map((o) => o.filePath)));
    answerImports(() => outcomes);
    dialog();
    await chooseFiles();
    await waitFor(() => expect(toasts().error).toEqual(["3 个文件解析失败"]));
    const [, options] = vi.mocked(toast.error).mock.calls[0]!;
    expect(options).toMatchObject({ duration: Infinity, closeButton: true });
    render(<>{options?.description as React.ReactNode}</>);
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "hang.epub：处理超过 2 分钟仍未完成，已跳过",
      "huge.txt：文件太大（300 MB），文本文件最大支持 64 MB",
      "bad.epub：书中缺少 OEBPS/ch2.xhtml",
    ]);
  });

  it("shows which file of how many runs, and stops after the current one on request", async () => {
    picked.mockResolvedValue(paths("/b/a.epub", "/b/b.epub", "/b/c.epub"));
    let finish!: (o: ImportOutcome[]) => void;
    let stop: AbortSignal | undefined;
    answerImports((sources, _onScan, control) => {
      stop = control?.stop;
      control?.onSourceStart?.(0, sources[0]!);
      return new Promise((r) => (finish = r));
    });
    dialog();
    await chooseFiles();
    expect(await screen.findByText("第 1 / 3 个：a.epub")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "当前文件完成后停止" }));
    expect(stop?.aborted).toBe(true);
    expect(
      screen.getByRole("button", { name: "将在当前文件完成后停止" }).hasAttribute("disabled"),
    ).toBe(true);
    await act(async () => finish([book("/b/a.epub")]));
    expect(toasts().success).toEqual(["已导入 1 个文件"]);
    expect(vi.mocked(toast.info).mock.calls.map(([t]) => t)).toEqual([
      "已停止导入，余下 2 个文件没有导入",
    ]);
  });

  it("does nothing for an empty choice", async () => {
    picked.mockResolvedValue([]);
    const importBooks = answerImports(() => []);
    dialog();
    await chooseFiles();
    expect(importBooks).not.toHaveBeenCalled();
    expect(toasts()).toEqual({ success: [], warning: [], error: [] });
  });

  it("warns about a scanned PDF, but not about one with a low-information title", async () => {
    picked.mockResolvedValue(paths("/s/Annual Report.pdf", "/s/scan_0001.pdf"));
    answerImports((sources, onScan) => {
      onScan?.("id:/s/Annual Report.pdf", "SCANNED_PDF");
      onScan?.("id:/s/scan_0001.pdf", "SCANNED_PDF_LOW_INFO");
      return sources.map((s) => book(s.path, "epub"));
    });
    dialog();
    await chooseFiles();
    await waitFor(() =>
      expect(toasts().warning).toEqual([
        "该 PDF 为扫描版（无文字层），无法提取文本，但已添加至书架",
      ]),
    );
  });

  it("says so when the books could not be tied to the topic, and still closes", async () => {
    picked.mockResolvedValue(paths("/a.epub"));
    answerImports((sources) => sources.map((s) => book(s.path)));
    const { onOpenChange } = dialog(async () => {
      throw new Error("topic gone");
    });
    await chooseFiles();
    await waitFor(() =>
      expect(toasts().error).toEqual(["已导入资料库，但关联当前主题失败，请稍后重试"]),
    );
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("reports a failure of the whole step", async () => {
    picked.mockRejectedValue(new Error("dialog bridge down"));
    dialog();
    await chooseFiles();
    await waitFor(() => expect(toasts().error).toEqual(["导入失败，请重试"]));
  });

  it("shows the import running and locks the tabs and the button until it ends", async () => {
    picked.mockResolvedValue(paths("/a.epub"));
    let finish!: (o: ImportOutcome[]) => void;
    answerImports(() => new Promise((r) => (finish = r)));
    dialog();
    await chooseFiles();
    expect(await screen.findByText("导入中…")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "粘贴链接" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole("button", { name: /点击选择文件/ }).hasAttribute("disabled")).toBe(
      true,
    );
    await act(async () => finish([refused("/a.epub", "DUPLICATE")]));
    expect(screen.queryByText("导入中…")).toBeNull();
    expect(screen.getByRole("tab", { name: "粘贴链接" }).hasAttribute("disabled")).toBe(false);
  });
});

describe("the link tab", () => {
  it("focuses the field, and keeps the button off while the field is blank", async () => {
    answerImports(() => []);
    dialog();
    const field = await openLinkTab();
    expect(document.activeElement).toBe(field);
    expect(screen.getByRole("button", { name: "导入文章" }).hasAttribute("disabled")).toBe(true);
    await paste(field, "   ");
    expect(screen.getByRole("button", { name: "导入文章" }).hasAttribute("disabled")).toBe(true);
  });

  it("refuses an address without a web scheme before importing", async () => {
    const importBooks = answerImports(() => []);
    dialog();
    await paste(await openLinkTab(), "example.com/a", "{Enter}");
    expect(toasts().error).toEqual(["请输入完整的网页地址（以 http:// 或 https:// 开头）"]);
    expect(importBooks).not.toHaveBeenCalled();
  });

  it.each([
    ["an article", [book("x", "article")], { success: ["文章已导入"] }, true],
    ["a podcast episode", [book("x", "transcript")], { success: ["播客已导入，正在转写…"] }, true],
    ["a duplicate", [refused("x", "DUPLICATE")], { warning: ["该链接已在书架中"] }, false],
    [
      "a missing page",
      [refused("x", "PARSE_FAILED", "HTTP 404: 无法访问 x")],
      { error: ["网页访问失败（HTTP 404），请检查地址是否正确"] },
      false,
    ],
    [
      "a page without an article",
      [refused("x", "PARSE_FAILED", "NOT_A_PODCAST")],
      { error: ["无法解析该网页，请确认地址是否正确"] },
      false,
    ],
  ] as const)(
    "imports %s, pressing Enter, with its toast",
    async (_what, outcomes, expected, closes) => {
      const importBooks = answerImports(() => outcomes);
      const { onOpenChange, onImported } = dialog();
      const field = await openLinkTab();
      await paste(field, "  HTTPS://Example.com/p  ", "{Enter}");
      expect(importBooks.mock.calls[0]![0]).toEqual(paths("HTTPS://Example.com/p"));
      expect(toasts()).toEqual({ success: [], warning: [], error: [], ...expected });
      expect(vi.mocked(onImported).mock.calls).toEqual(closes ? [[["id:x"]]] : []);
      expect(onOpenChange.mock.calls).toEqual(closes ? [[false]] : []);
      expect((field as HTMLInputElement).value).toBe(closes ? "" : "  HTTPS://Example.com/p  ");
    },
  );

  it("turns a thrown failure into its message, or the network hint", async () => {
    answerImports(() => {
      throw new Error("HTTP 403: 无法访问");
    });
    dialog();
    const field = await openLinkTab();
    await paste(field, "https://a.test/x");
    await user.click(screen.getByRole("button", { name: "导入文章" }));
    answerImports(() => {
      throw new Error("connection refused");
    });
    // The button reads "正在抓取…" until the first failure has been shown.
    await user.click(await screen.findByRole("button", { name: "导入文章" }));
    await waitFor(() =>
      expect(toasts().error).toEqual([
        "该网页需要登录才能访问，无法导入",
        "导入失败，请检查网络或 URL 是否有效",
      ]),
    );
  });

  it("shows the fetch running and starts no second import on Enter", async () => {
    let finish!: (o: ImportOutcome[]) => void;
    const importBooks = answerImports(() => new Promise((r) => (finish = r)));
    dialog();
    const field = await openLinkTab();
    await paste(field, "https://a.test/x", "{Enter}{Enter}");
    expect(importBooks).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: /正在抓取…/ }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole("tab", { name: "选择文件" }).hasAttribute("disabled")).toBe(true);
    await act(async () => finish([refused("x", "DUPLICATE")]));
    expect(screen.getByRole("button", { name: "导入文章" }).hasAttribute("disabled")).toBe(false);
  });
});
