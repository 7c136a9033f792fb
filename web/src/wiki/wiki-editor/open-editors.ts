// The live editable editors of each page, so that block ids written for a page reach the
// editors that show it.
import type { Editor } from "@tiptap/core";

export const openEditorRegistry = new Map<string, Set<Editor>>();

export function registerOpenEditor(rel: string, editor: Editor): () => void {
  let set = openEditorRegistry.get(rel);
  if (!set) openEditorRegistry.set(rel, (set = new Set()));
  set.add(editor);
  return () => {
    const current = openEditorRegistry.get(rel);
    if (!current) return;
    current.delete(editor);
    if (current.size === 0) openEditorRegistry.delete(rel);
  };
}

export function openEditorsOf(rel: string): Editor[] {
  return [...(openEditorRegistry.get(rel) ?? [])];
}
