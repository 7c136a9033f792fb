// The edits on one page: its Markdown body or topic document as its editors set them, the
// head and folders changed apart from them, and whether the user changed anything, which
// alone makes a save.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useLatest } from "@/lib/use-latest";
import type { DocNode } from "./page-markdown/document";
import { setFrontmatterBookIds } from "./page/frontmatter-rewrite";
import type { MaterialsTree } from "./page/materials-tree";
import { splitPageText } from "./page/page-text";
import { cleanBookIds, type LoadedPage } from "./page-edit-rules";
import type { PageLoad } from "./page-load";

export interface EditedBody {
  draft: string;
  document: DocNode | null;
}

export interface PageEdits extends EditedBody {
  headOverride: string | null;
  materialsOverride: MaterialsTree | null;
  userEdited: boolean;
  editorKey: number;
  // The body as last set and whether the user edited, ahead of the render that shows them:
  // a flush while the view closes saves from here.
  edited: RefObject<EditedBody>;
  userEditedNow: RefObject<boolean>;
  setDraftText(text: string): void;
  setDocumentNode(doc: DocNode | null): void;
  setUserEdited(flag: boolean): void;
  setHeadOverride(head: string | null): void;
  setMaterialsOverride(tree: MaterialsTree | null): void;
  rebuildEditor(): void;
  // Starts the edits afresh from a page just read, in a new editor.
  reset(page: LoadedPage): void;
}

export function usePageEdits(): PageEdits {
  const [draft, setDraftState] = useState("");
  const [document, setDocumentState] = useState<DocNode | null>(null);
  const edited = useRef<EditedBody>({ draft, document });
  const setDraftText = useCallback((text: string) => {
    edited.current = { ...edited.current, draft: text };
    setDraftState(text);
  }, []);
  const setDocumentNode = useCallback((doc: DocNode | null) => {
    edited.current = { ...edited.current, document: doc };
    setDocumentState(doc);
  }, []);
  // Only the user's edit makes a save: opening, re-reading or converting a page writes nothing.
  const [userEdited, setUserEditedState] = useState(false);
  const userEditedNow = useRef(false);
  const setUserEdited = useCallback((flag: boolean) => {
    userEditedNow.current = flag;
    setUserEditedState(flag);
  }, []);
  const [headOverride, setHeadOverride] = useState<string | null>(null);
  const [materialsOverride, setMaterialsOverride] = useState<MaterialsTree | null>(null);
  const [editorKey, setEditorKey] = useState(0);
  const rebuildEditor = useCallback(() => setEditorKey((k) => k + 1), []);

  const reset = useCallback(
    (next: LoadedPage) => {
      setHeadOverride(null);
      setMaterialsOverride(null);
      setDraftText(next.parts?.body ?? "");
      setDocumentNode(next.topic?.doc ?? null);
      // A question page still in Markdown is written once in its topic-document form; any
      // other page is written only after the user changes it.
      setUserEdited(next.topic !== null && next.wasMarkdown);
      rebuildEditor();
    },
    [setDraftText, setDocumentNode, setUserEdited, rebuildEditor],
  );

  return {
    draft,
    document,
    headOverride,
    materialsOverride,
    userEdited,
    editorKey,
    edited,
    userEditedNow,
    setDraftText,
    setDocumentNode,
    setUserEdited,
    setHeadOverride,
    setMaterialsOverride,
    rebuildEditor,
    reset,
  };
}

const headOf = (text: string) => splitPageText(text).head;

// Sets the page's book list in its head; a list asked for while the page loads waits for it.
export function useSetBookIds(
  load: PageLoad,
  fullText: string,
  edits: PageEdits,
): (ids: string[]) => void {
  const { root, rel, page } = load;
  const { setHeadOverride, setUserEdited } = edits;
  const pendingBookIds = useRef<string[] | null>(null);
  const pageRef = useLatest(page);
  const latestText = useLatest(fullText);
  const setBookIds = useCallback(
    (ids: string[]) => {
      const kept = cleanBookIds(ids);
      if (pageRef.current === null) {
        pendingBookIds.current = kept;
        return;
      }
      setHeadOverride(headOf(setFrontmatterBookIds(latestText.current, kept)));
    },
    [pageRef, latestText, setHeadOverride],
  );
  // A read of another page starts: a list still waiting was asked for the one before.
  useEffect(() => {
    if (root !== null) pendingBookIds.current = null;
  }, [root, rel]);
  const isLoaded = page !== null;
  useEffect(() => {
    if (!isLoaded || pendingBookIds.current === null) return;
    const ids = pendingBookIds.current;
    pendingBookIds.current = null;
    setHeadOverride(headOf(setFrontmatterBookIds(fullText, ids)));
    setUserEdited(true);
  }, [isLoaded, fullText, setHeadOverride, setUserEdited]);
  return setBookIds;
}
