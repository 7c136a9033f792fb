// An editor reports its document after the frame that shows a change has been drawn, once
// for all the changes of that frame: writing out a long page then never delays the
// keystroke. Whoever saves the page takes a report still waiting synchronously before it
// saves, so a change drawn just before its view closes is not lost.
import type { Editor } from "@tiptap/core";
import { openEditorsOf } from "./open-editors";

const pendingReports = new WeakMap<Editor, () => void>();

export function reportAfterFrame(editor: Editor, report: () => void): void {
  const scheduled = pendingReports.has(editor);
  pendingReports.set(editor, report);
  if (!scheduled) requestAnimationFrame(() => window.setTimeout(() => flushReport(editor), 0));
}

// Runs the editor's waiting report now, if any.
export function flushReport(editor: Editor): void {
  const report = pendingReports.get(editor);
  pendingReports.delete(editor);
  if (report && !editor.isDestroyed) report();
}

// Runs the waiting reports of every live editable editor of the page.
export function flushReportsOf(rel: string): void {
  for (const editor of openEditorsOf(rel)) flushReport(editor);
}
