// One page as an editing view holds it: loaded from the folder, the text being edited
// (a Markdown body, or a question page's topic document), the full text a save writes, the
// autosave, the re-read on window focus and the page's review state, each kept by its own
// hook and composed here.
import { useMemo } from "react";
import type { DocNode } from "./page-markdown/document";
import {
  emptyMaterialsTree,
  validateMaterialsTree,
  type MaterialsTree,
} from "./page/materials-tree";
import { pageTypeOf, type PageType } from "./page/page-type";
import type { SaveState } from "./review/autosave";
import { fullTextOf } from "./page-edit-rules";
import { usePageEdits, useSetBookIds } from "./page-edits";
import { useFocusReread, usePageLoad } from "./page-load";
import { usePageReviewBinding, type PageReview } from "./page-review-binding";
import { usePageSave } from "./page-save";

export interface PageEditState {
  content: string;
  draft: string;
  document: DocNode | null;
  materials: MaterialsTree;
  fullText: string;
  unsaved: boolean;
  loading: boolean;
  error: string | null;
  editorKey: number;
  editable: boolean;
  review: PageReview;
  saveState: SaveState;
  pageType: PageType | null;
  // Whether the page is shown as a topic document.
  isTopic: boolean;
  setDraft(text: string): void;
  setDocument(doc: DocNode): void;
  setBookIds(ids: string[]): void;
  setMaterials(tree: MaterialsTree): void;
  rebuildEditor(): void;
  flush(): Promise<boolean>;
  setSuggesting(flag: boolean): void;
}

export function usePageEditState(rel: string): PageEditState {
  const edits = usePageEdits();
  const load = usePageLoad(rel, edits.reset);
  const { page, content, topic, loading, error } = load;
  const { draft, document, headOverride, materialsOverride, setUserEdited } = edits;
  const materials = materialsOverride ?? topic?.materials ?? emptyMaterialsTree();
  const fullText = useMemo(
    () => (page ? fullTextOf(page, { draft, document, headOverride, materialsOverride }) : ""),
    [page, document, draft, headOverride, materialsOverride],
  );

  // The review record of reviewable pages, read again for every page.
  const pageType = pageTypeOf(rel);
  const binding = usePageReviewBinding(load, pageType);
  const { editable } = binding;
  const { saveState, flush, setSuggesting, quiet } = usePageSave({
    load,
    edits,
    fullText,
    binding,
  });
  const unsaved = page !== null && error === null && fullText !== content;
  const setBookIds = useSetBookIds(load, fullText, edits);
  useFocusReread(load, unsaved, saveState, quiet);

  return {
    content,
    draft: topic ? "" : draft,
    document,
    materials,
    fullText,
    unsaved,
    loading,
    error,
    editorKey: edits.editorKey,
    editable,
    review: binding.review,
    saveState,
    pageType,
    isTopic: topic !== null,
    setDraft: (text) => {
      setUserEdited(true);
      edits.setDraftText(text);
    },
    setDocument: (doc) => {
      setUserEdited(true);
      edits.setDocumentNode(doc);
    },
    setBookIds: (ids) => {
      setUserEdited(true);
      setBookIds(ids);
    },
    setMaterials: (tree) => {
      if (!topic || !editable) return;
      edits.setMaterialsOverride(validateMaterialsTree(tree));
      setUserEdited(true);
    },
    rebuildEditor: edits.rebuildEditor,
    flush,
    setSuggesting,
  };
}
