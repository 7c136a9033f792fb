// import_article: the address check, an address already in the library, and what each
// result of the chat import becomes for the caller.
import { describe, expect, it } from "vitest";
import { libraryBook } from "../../test/books";
import { importArticleTool, importFailureReason } from "./import-article";
import { fakeToolDeps } from "./testing/fake-tool-deps";
import type { ToolImportResult } from "./tool-kit";

describe("import_article", () => {
  it("refuses what is not a web address, and answers a known address without importing", async () => {
    const known = libraryBook("k", { title: "已有", sourceUrl: "https://a.example/p" });
    const { deps } = fakeToolDeps({ books: [known] });
    await expect(importArticleTool({ url: "ftp://x" }, deps)).rejects.toThrow(
      "url 必须是完整的网页地址（以 http:// 或 https:// 开头），未执行导入。",
    );
    await expect(importArticleTool({ url: "  " }, deps)).rejects.toThrow("缺少 url 参数");
    expect(await importArticleTool({ url: " https://a.example/p " }, deps)).toEqual({
      url: "https://a.example/p",
      status: "exists",
      book_id: "k",
      title: "已有",
      note: "这个链接已经在书库里了，本次没有重复导入。要读它就把这个 book_id 传给 browse_library。",
    });
    expect(deps.importToBookshelf).not.toHaveBeenCalled();
  });

  it.each<[ToolImportResult, Record<string, unknown>]>([
    [
      { status: "imported", title: "T", bookId: "b" },
      { status: "imported", book_id: "b", note: expect.stringMatching(/^导入完成/) },
    ],
    [
      { status: "duplicate", title: "T", bookId: "b", importedAgo: "2 天前导入" },
      {
        status: "exists",
        book_id: "b",
        imported_ago: "2 天前导入",
        note: expect.stringMatching(/^这本已经在书架里了/),
      },
    ],
    [{ status: "transcribing", title: "T", bookId: "b" }, { status: "transcribing" }],
    [
      { status: "background", title: "T" },
      { status: "background", note: expect.stringMatching(/^内容较大/) },
    ],
    [
      { status: "failed", title: "T", errorCode: "HTTP_404", reason: "网页访问失败" },
      {
        status: "failed",
        error_code: "HTTP_404",
        reason: "网页访问失败。这个链接本地抓不下来，建议让用户在 app 内用浏览器插件导入这一页。",
        note: "导入失败，如实告诉用户原因与下一步，不要重复尝试同一个地址。",
      },
    ],
  ])("%j", async (result, expected) => {
    const { deps } = fakeToolDeps({}, [result]);
    const answer = await importArticleTool({ url: "HTTPS://b.example/q" }, deps);
    expect(answer).toMatchObject({ url: "HTTPS://b.example/q", title: "T", ...expected });
    if (result.bookId === undefined) expect(answer).not.toHaveProperty("book_id");
    expect(deps.importToBookshelf).toHaveBeenCalledWith([
      { kind: "url", value: "HTTPS://b.example/q" },
    ]);
  });

  it("fails when the import answers nothing", async () => {
    const { deps } = fakeToolDeps({}, []);
    await expect(importArticleTool({ url: "https://b.example/q" }, deps)).rejects.toThrow(
      "导入没有返回结果，这一条是否入库未知。请用 browse_library 查证后再向用户交代。",
    );
  });

  it("words a failure's reason", () => {
    expect(importFailureReason({ errorCode: "DESKTOP_ONLY", reason: "只能在桌面 App 里" })).toBe(
      "只能在桌面 App 里",
    );
    expect(importFailureReason({})).toBe(
      "未知原因。这个链接本地抓不下来，建议让用户在 app 内用浏览器插件导入这一页。",
    );
  });
});
