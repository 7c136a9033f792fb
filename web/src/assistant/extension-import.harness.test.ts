// @vitest-environment jsdom
// Captured pages against the real bridge and the real import: a new page becomes an
// article, a page captured again updates that article in place, and what must not be
// overwritten is left alone.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { importBook } from "@/import/import-book";
import { booksStore, provideImportPipeline } from "@/library/books-store";
import { emptyLibrary, insertBook, insertRow } from "../../test/library-db";
import { handleExtensionImport, validateImportPayload } from "./extension-import";

const VIDEO = "https://www.youtube.com/watch?v=AbC-123_xyz";

async function rows(): Promise<Record<string, unknown>[]> {
  return (await getDatabase()).select(
    "SELECT b.id, b.title, b.format, b.source_url, c.raw_text FROM books b LEFT JOIN content_raw c ON c.book_id = b.id ORDER BY b.created_at",
  );
}

beforeAll(async () => {
  provideImportPipeline(importBook);
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

beforeEach(async () => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await emptyLibrary();
  await booksStore.getState().loadBooks();
});

describe("validateImportPayload", () => {
  it.each([
    [
      { url: " https://a.example/p ", html: "<p>x</p>", title: 3, siteName: "S", capturedAt: 5 },
      { url: "https://a.example/p", title: "", html: "<p>x</p>", siteName: "S", capturedAt: 5 },
    ],
    [
      { url: VIDEO, html: "  " },
      { url: VIDEO, title: "", html: "  " },
    ],
    [{ url: "https://a.example/p", html: " \n" }, null],
    [{ url: "https://www.youtube.com/channel/x", html: "" }, null],
    [{ url: "  ", html: "<p>x</p>" }, null],
    [{ url: "https://a.example/p" }, null],
    [["https://a.example/p"], null],
  ])("%j", (payload, expected) => {
    expect(validateImportPayload(payload)).toEqual(expected);
  });
});

describe("handleExtensionImport", () => {
  it("imports a new page, then updates it in place when it is captured again", async () => {
    const first = {
      url: "  https://a.example/tide  ",
      title: "Tide",
      html: "<article><p>first</p><script>alert(1)</script></article>",
    };
    expect(await handleExtensionImport(first)).toBe("created");
    const created = (await rows())[0]!;
    expect(created).toMatchObject({ format: "article", source_url: "https://a.example/tide" });
    expect(created.raw_text).toContain("first");
    expect(created.raw_text).not.toContain("<script");

    const again = {
      url: "https://a.example/tide",
      title: " Tide, revised\nsecond line",
      html: "<p>second</p><img src=x onerror=alert(2)>",
    };
    expect(await handleExtensionImport(again)).toBe("updated");
    const after = await rows();
    expect(after).toHaveLength(1);
    expect(after[0]).toMatchObject({ id: created.id, title: "Tide, revised", format: "article" });
    expect(after[0]!.raw_text).toContain("second");
    expect(after[0]!.raw_text).not.toMatch(/first|onerror/);
    expect(booksStore.getState().books.find((b) => b.id === created.id)?.title).toBe(
      "Tide, revised",
    );

    // A capture with no title keeps the article's own.
    expect(
      await handleExtensionImport({ url: "https://a.example/tide", html: "<p>third</p>" }),
    ).toBe("updated");
    expect((await rows())[0]).toMatchObject({ title: "Tide, revised" });
  });

  it("updates only the title of an article when the capture brings no content", async () => {
    await insertBook("v", { format: "article", file_path: "", source_url: VIDEO, title: "Old" });
    await insertRow("content_raw", { book_id: "v", raw_text: "<p>notes about the video</p>" });
    expect(await handleExtensionImport({ url: VIDEO, title: "New name", html: "" })).toBe(
      "updated",
    );
    expect(await rows()).toEqual([
      expect.objectContaining({ title: "New name", raw_text: "<p>notes about the video</p>" }),
    ]);
  });

  it("leaves a book of another format from the same address untouched", async () => {
    const url = "https://pod.example/episode/1";
    await insertBook("tx", {
      format: "transcript",
      file_path: "",
      source_url: url,
      title: "Episode",
    });
    await insertRow("content_raw", { book_id: "tx", raw_text: "" });
    expect(await handleExtensionImport({ url, title: "Page", html: "<p>page</p>" })).toBe(
      "ignored",
    );
    expect(await rows()).toEqual([
      expect.objectContaining({ id: "tx", title: "Episode", format: "transcript", raw_text: "" }),
    ]);
  });

  it("stores nothing for a payload without content", async () => {
    expect(await handleExtensionImport({ url: "https://a.example/p", html: "" })).toBe("ignored");
    expect(await handleExtensionImport("nope")).toBe("ignored");
    expect(await rows()).toEqual([]);
  });
});
