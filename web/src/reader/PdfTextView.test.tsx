// @vitest-environment jsdom
// The stored text of a book without a reader view: shown as paragraphs, and a text that
// cannot be read is logged and shown as none.
import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { libraryBook } from "../../test/books";

const raw = vi.hoisted(() => ({ text: "" as string | Error }));
vi.mock("@/library/library-repository", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/library/library-repository")>()),
  getContentRawText: async () => {
    if (raw.text instanceof Error) throw raw.text;
    return raw.text;
  },
}));

const { PdfTextView } = await import("./PdfTextView");

afterEach(() => vi.restoreAllMocks());

describe("PdfTextView", () => {
  it.each([
    {
      name: "a stored text",
      text: "一段\n\n二段" as string | Error,
      shown: ["一段", "二段"],
      log: [],
    },
    {
      name: "an unreadable text",
      text: new Error("database is locked"),
      shown: ["暂无可显示正文"],
      log: [["[reader] reading the stored text failed:", "database is locked"]],
    },
  ])("shows $name", async ({ text, shown, log }) => {
    raw.text = text;
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<PdfTextView book={libraryBook("p1", { format: "pdf" })} />);
    for (const line of shown) expect(await screen.findByText(line)).toBeTruthy();
    await waitFor(() => expect(logged.mock.calls).toEqual(log));
  });
});
