// The knowledge base on window.__vantle_e2e for end-to-end runs (automation only): the
// index store's state, an editor's autosave without the editor, and the review operations
// on a page, all through the real modules.
import { registerE2e } from "@/lib/shell";
import { Autosaver } from "./review/autosave";
import {
  loadReviewState,
  markPageSeen,
  recordAppEdit,
  saveReviewSnapshot,
} from "./review/page-records";
import {
  keepReviewChange,
  reviewChangesOf,
  settleSnapshot,
  undoReviewChange,
} from "./review/review-diff";
import { readWikiFile, writeWikiFile } from "./wiki-folder";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

interface E2eEditor {
  saver: Autosaver;
  rel: string;
  baseline: string;
  text: string;
}

export function registerWikiE2e(): void {
  const root = () => {
    const value = wikiTreeStore.getState().root;
    if (value === null) throw new Error("no knowledge-base folder");
    return value;
  };
  const editors: E2eEditor[] = [];
  const editorOf = (id: number) => {
    const editor = editors[id];
    if (!editor) throw new Error(`no editor ${id}`);
    return editor;
  };
  const feed = (editor: E2eEditor) =>
    editor.saver.update({
      root: root(),
      rel: editor.rel,
      text: editor.text,
      baseline: editor.baseline,
      enabled: true,
      paused: false,
    });
  const snapshotOf = async (rel: string) =>
    (await loadReviewState(root(), rel))?.reviewSnapshot ?? null;

  registerE2e({
    wikiLoadRoot: () => wikiTreeStore.getState().loadRoot(),
    wikiIndexState: () => {
      const { index, indexedRoot, loading, error, attribution, reviewStates } =
        wikiIndexStore.getState();
      return {
        indexedRoot,
        loading,
        error,
        pages: [...index.byRel.keys()],
        backlinks: Object.fromEntries(index.backlinks),
        attribution: Object.fromEntries(attribution),
        reviewStates: Object.fromEntries(reviewStates),
      };
    },
    // How far the index is, cheaply enough to ask while the board is timed.
    wikiIndexProgress: () => {
      const { index, loading } = wikiIndexStore.getState();
      return { loading, pages: index.byRel.size };
    },
    // An editor opened on a page: typing feeds its autosave, which saves as a page view's does.
    wikiEditorOpen: async (rel: string) => {
      const text = await readWikiFile(root(), rel);
      const editor: E2eEditor = { saver: null!, rel, baseline: text, text };
      editor.saver = new Autosaver(
        () => {},
        (saved) => {
          editor.baseline = saved;
          feed(editor);
          // As every view that saves a page does.
          wikiIndexStore.getState().updatePageSoon(rel);
        },
        {
          // As a page view rebuilds its editor with the merged text.
          onMerged: (merged) => {
            editor.baseline = merged.text;
            editor.text = merged.text;
            feed(editor);
            wikiIndexStore.getState().updatePageSoon(rel);
          },
        },
      );
      feed(editor);
      return editors.push(editor) - 1;
    },
    wikiEditorType: (id: number, text: string) => {
      const editor = editorOf(id);
      editor.text = text;
      feed(editor);
    },
    wikiEditorState: (id: number) => editorOf(id).saver.state,
    wikiEditorFlush: (id: number) => editorOf(id).saver.flush(),
    wikiMarkSeen: async (rel: string) => markPageSeen(root(), rel, await readWikiFile(root(), rel)),
    wikiReviewChanges: async (rel: string) =>
      reviewChangesOf({ reviewSnapshot: await snapshotOf(rel) }, await readWikiFile(root(), rel)),
    wikiReviewKeep: async (rel: string, changeId: string) => {
      const text = await readWikiFile(root(), rel);
      const snapshot = (await snapshotOf(rel)) ?? text;
      const kept = settleSnapshot(keepReviewChange(snapshot, text, changeId), text);
      await saveReviewSnapshot(root(), rel, kept, Date.now());
    },
    wikiReviewUndo: async (rel: string, changeId: string) => {
      const text = await readWikiFile(root(), rel);
      const snapshot = (await snapshotOf(rel)) ?? text;
      const undone = undoReviewChange(text, snapshot, changeId);
      await writeWikiFile(root(), rel, undone, { commit: true });
      await recordAppEdit(root(), rel, undone);
      const settled = settleSnapshot(snapshot, undone);
      if (settled !== snapshot) await saveReviewSnapshot(root(), rel, settled, Date.now());
    },
  });
}
