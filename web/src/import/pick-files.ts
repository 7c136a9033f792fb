// The file picker of the import: the shell's native chooser, or a hidden file input in a
// plain browser.
import { isDesktopApp } from "@/lib/shell";
import { IMPORTABLE_EXTENSIONS } from "./import-book";
import type { ImportSource } from "./types";

const FILTERS = [
  { name: "支持的内容", extensions: IMPORTABLE_EXTENSIONS },
  { name: "电子书", extensions: ["epub", "pdf", "txt"] },
  { name: "视频/音频", extensions: ["mp4", "mov", "m4a", "mp3", "wav"] },
];

// A browser reports no cancel: the window regaining focus without a choice means one.
const CANCEL_AFTER_FOCUS_MS = 300;

function pickInBrowser(): Promise<ImportSource[]> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.accept = IMPORTABLE_EXTENSIONS.map((e) => "." + e).join(",");
    input.style.display = "none";
    let settled = false;
    const finish = (sources: ImportSource[]) => {
      if (settled) return;
      settled = true;
      window.removeEventListener("focus", onFocus);
      input.remove();
      resolve(sources);
    };
    const onFocus = () => setTimeout(() => finish([]), CANCEL_AFTER_FOCUS_MS);
    input.addEventListener("change", () => {
      finish(
        Array.from(input.files ?? []).map((file) => ({
          type: "file" as const,
          file,
          path: file.name,
        })),
      );
    });
    window.addEventListener("focus", onFocus);
    document.body.appendChild(input);
    input.click();
  });
}

export async function pickImportFiles(): Promise<ImportSource[]> {
  if (!isDesktopApp()) return pickInBrowser();
  const { open } = await import("@/lib/shell/dialog");
  const paths = await open({ multiple: true, filters: FILTERS });
  return (paths ?? []).map((path) => ({ type: "path", path }));
}
