// An editor announces each change to the views that watch its page, and reports its document
// only when asked: by the page's save when it is due, by a flush, or as the editor closes.
// Writing out a long page, and the renders the report brings about, then happen once per
// save instead of after every keystroke. Whoever saves the page takes a report still waiting
// synchronously before it saves, so nothing typed is left out.
import type { Editor } from "@tiptap/core";
import { openEditorsOf } from "./open-editors";

const pendingReports = new WeakMap<Editor, () => void>();
const watchers = new Map<string, Set<() => void>>();

// The newest report of the editor of page `rel` replaces any still waiting.
export function noteChange(editor: Editor, rel: string, report: () => void): void {
  pendingReports.set(editor, report);
  for (const changed of watchers.get(rel) ?? []) changed();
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

// Calls `changed` at every change an editor of the page announces; returns the way to stop.
export function watchChangesOf(rel: string, changed: () => void): () => void {
  let listeners = watchers.get(rel);
  if (!listeners) watchers.set(rel, (listeners = new Set()));
  const own = listeners;
  own.add(changed);
  return () => {
    own.delete(changed);
    if (own.size === 0 && watchers.get(rel) === own) watchers.delete(rel);
  };
}
