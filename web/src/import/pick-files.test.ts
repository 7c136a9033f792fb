// The import picker: the shell's chooser with its filters, or a hidden input in a browser.
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "@/lib/shell";
import { pickImportFiles } from "./pick-files";

afterEach(() => {
  setTransport(null);
  delete window.__VANTLE_IPC__;
  vi.useRealTimers();
});

// Enough of the shell's page-side object for the page library to see a desktop app.
function insideShell() {
  window.__VANTLE_IPC__ = {
    label: "main",
    doc: "d",
    automation: false,
    mediaBase: "",
    claim: () => null,
  };
}

describe("pickImportFiles", () => {
  it("asks the shell for several files with the three filters and makes each a path source", async () => {
    const call = vi.fn(async () => ["/home/u/a.epub", "/home/u/b.mp3"]);
    setTransport({ call });
    insideShell();
    expect(await pickImportFiles()).toEqual([
      { type: "path", path: "/home/u/a.epub" },
      { type: "path", path: "/home/u/b.mp3" },
    ]);
    expect(call).toHaveBeenCalledWith("plugin:dialog|open", {
      multiple: true,
      filters: [
        {
          name: "支持的内容",
          extensions: ["epub", "pdf", "txt", "mp4", "mov", "m4a", "mp3", "wav"],
        },
        { name: "电子书", extensions: ["epub", "pdf", "txt"] },
        { name: "视频/音频", extensions: ["mp4", "mov", "m4a", "mp3", "wav"] },
      ],
    });
    call.mockResolvedValueOnce(null as never);
    expect(await pickImportFiles()).toEqual([]);
  });

  it("in a browser, answers the chosen files, or nothing 300 ms after the window regains focus", async () => {
    vi.useFakeTimers();
    const click = vi.spyOn(HTMLInputElement.prototype, "click").mockImplementation(() => {});
    const cancelled = pickImportFiles();
    const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect([input.multiple, input.accept]).toEqual([
      true,
      ".epub,.pdf,.txt,.mp4,.mov,.m4a,.mp3,.wav",
    ]);
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(299);
    expect(document.querySelector('input[type="file"]')).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(await cancelled).toEqual([]);
    expect(document.querySelector('input[type="file"]')).toBeNull();

    const chosen = pickImportFiles();
    const next = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    const file = new File(["x"], "notes.txt");
    Object.defineProperty(next, "files", { value: [file] });
    next.dispatchEvent(new Event("change"));
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(300);
    expect(await chosen).toEqual([{ type: "file", file, path: "notes.txt" }]);
    expect(click).toHaveBeenCalledTimes(2);
  });
});
