import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { booksStore } from "@/library/books-store";
import { readerChromeStore } from "@/reader/reader-chrome-store";
import { ReaderHeader } from "./ReaderHeader";

afterEach(() => {
  cleanup();
  booksStore.setState({ books: [] });
  readerChromeStore.setState({ immersive: false });
});

describe("ReaderHeader", () => {
  it("reads 资料库 / 阅读 for a book the store does not hold, and leads back to the library", () => {
    const onOpenLibraryRoot = vi.fn();
    render(
      <ReaderHeader
        scene="reader"
        bookId="gone"
        onBack={vi.fn()}
        onOpenLibraryRoot={onOpenLibraryRoot}
      />,
    );
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("阅读");
    fireEvent.click(screen.getByRole("button", { name: "资料库" }));
    expect(onOpenLibraryRoot).toHaveBeenCalledOnce();
  });

  it("registers its actions slot for exactly as long as it is shown, and folds away while immersive", () => {
    const { unmount, container } = render(
      <ReaderHeader scene="reader" bookId="a" onBack={vi.fn()} onOpenLibraryRoot={vi.fn()} />,
    );
    const slot = readerChromeStore.getState().actionsSlot;
    expect(slot).not.toBeNull();
    expect(container.contains(slot)).toBe(true);
    const row = container.querySelector('[data-slot="reader-header"]')!;
    expect(row.className).toContain("h-11");
    act(() => readerChromeStore.setState({ immersive: true }));
    expect(row.className).toMatch(/\bh-0\b/);
    expect(row.className).toContain("pointer-events-none");
    unmount();
    expect(readerChromeStore.getState().actionsSlot).toBeNull();
  });
});
