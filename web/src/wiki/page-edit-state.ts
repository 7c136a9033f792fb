// One page as an editing view holds it: loaded from the folder, the text being edited
// (a Markdown body, or a question page's topic document), the full text a save writes, the
// autosave, the re-read on window focus and the page's review state.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { errorText } from "@/lib/error-text";
import { useLatest } from "@/lib/use-latest";
import { logFailure } from "@/lib/log-failure";
import { useStore } from "@/lib/store";
import type { DocNode } from "./page-markdown/document";
import { setFrontmatterBookIds } from "./page/frontmatter-rewrite";
import {
  emptyMaterialsTree,
  validateMaterialsTree,
  type MaterialsTree,
} from "./page/materials-tree";
import { splitPageText } from "./page/page-text";
import { pageTypeOf, type PageType } from "./page/page-type";
import { checkTopicDocumentSchema, toTopicDocument } from "./page/topic-document";
import type { MergedSave, SaveState } from "./review/autosave";
import {
  loadReviewState,
  saveReviewSnapshot,
  writeAndRecord,
  type WikiReviewState,
} from "./review/page-records";
import {
  computeReviewState,
  isReviewableType,
  keepReviewChange,
  reviewChangesOf,
  undoReviewChange,
  type ReviewChange,
  type ReviewState,
} from "./review/review-diff";
import { useAutosave } from "./review/use-autosave";
import { flushReportsOf, watchChangesOf } from "./wiki-editor/change-reports";
import {
  autosaveEnabled,
  cleanBookIds,
  focusRereadDue,
  fullTextOf,
  settleSave,
  type LoadedPage,
} from "./page-edit-rules";
import { readWikiFile, writeWikiFile } from "./wiki-folder";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

export const SAVE_STATE_LABELS: Record<SaveState, string> = {
  saved: "已保存",
  pending: "未保存",
  saving: "保存中",
  error: "保存失败",
};

export const isQuestionRel = (rel: string) => rel.startsWith("questions/");

type Loaded = LoadedPage;

export interface PageReview {
  state: ReviewState | null;
  changes: ReviewChange[];
  busy: boolean;
  accept(changeId: string): void;
  revert(changeId: string): void;
  markSeen(): void;
}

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

// The views whose last save failed: the shell asks before leaving while any is left.
const failingViews = new Set<symbol>();
function markFailing(view: symbol, failing: boolean) {
  if (failing) failingViews.add(view);
  else failingViews.delete(view);
  wikiTreeStore.getState().setDirty(failingViews.size > 0);
}

const keyOf = (root: string, rel: string) => `${root}\u0000${rel}`;

// The text applied to the page: a question page becomes a topic document whose content the
// editor must know entirely, or the load fails with that check's message.
function applyText(key: string, rel: string, text: string): Loaded {
  if (isQuestionRel(rel)) {
    const topic = toTopicDocument(text);
    checkTopicDocumentSchema(topic.doc);
    return { key, content: text, parts: null, topic, wasMarkdown: !/^\s*\{/.test(text) };
  }
  return { key, content: text, parts: splitPageText(text), topic: null, wasMarkdown: true };
}

const headOf = (text: string) => splitPageText(text).head;

export function usePageEditState(rel: string): PageEditState {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const key = root === null ? null : keyOf(root, rel);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [loadError, setLoadError] = useState<{ key: string; message: string } | null>(null);
  const [draft, setDraftState] = useState("");
  const [document, setDocumentState] = useState<DocNode | null>(null);
  // The edited text as last set, ahead of the render that shows it: a flush while the view
  // closes saves it from here.
  const edited = useRef<{ draft: string; document: DocNode | null }>({ draft, document });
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
  const [suggesting, setSuggesting] = useState(false);
  const pendingBookIds = useRef<string[] | null>(null);
  const lastReread = useRef(0);

  const apply = useCallback(
    (next: Loaded) => {
      setLoaded(next);
      setLoadError(null);
      setHeadOverride(null);
      setMaterialsOverride(null);
      setDraftText(next.parts?.body ?? "");
      setDocumentNode(next.topic?.doc ?? null);
      // A question page still in Markdown is written once in its topic-document form; any
      // other page is written only after the user changes it.
      setUserEdited(next.topic !== null && next.wasMarkdown);
      setEditorKey((k) => k + 1);
    },
    [setDraftText, setDocumentNode, setUserEdited],
  );

  useEffect(() => {
    if (root === null) {
      void wikiTreeStore.getState().loadRoot();
      return;
    }
    const current = keyOf(root, rel);
    let live = true;
    pendingBookIds.current = null;
    lastReread.current = Date.now();
    readWikiFile(root, rel).then(
      (text) => {
        if (!live) return;
        try {
          apply(applyText(current, rel, text));
        } catch (error) {
          setLoadError({ key: current, message: errorText(error) || "读取失败" });
        }
      },
      (error: unknown) => {
        if (live) setLoadError({ key: current, message: errorText(error) || "读取失败" });
      },
    );
    return () => {
      live = false;
    };
  }, [root, rel, apply]);

  const isLoaded = loaded !== null && loaded.key === key;
  const error =
    root === null ? "尚未选择 Wiki 目录" : loadError?.key === key ? loadError.message : null;
  const loading = root !== null && !isLoaded && error === null;
  const content = isLoaded ? loaded.content : "";
  const topic = isLoaded ? loaded.topic : null;
  const materials = materialsOverride ?? topic?.materials ?? emptyMaterialsTree();

  const fullText = useMemo(
    () =>
      isLoaded ? fullTextOf(loaded, { draft, document, headOverride, materialsOverride }) : "",
    [isLoaded, loaded, document, draft, headOverride, materialsOverride],
  );

  // The review record of reviewable pages, read again for every page.
  const pageType = pageTypeOf(rel);
  const [record, setRecordState] = useState<{
    key: string;
    value: WikiReviewState | null;
  } | null>(null);
  // The record as last set, ahead of the render that shows it: a save that finishes in
  // between must see a snapshot just stored.
  const recordNow = useRef<{ key: string; value: WikiReviewState | null } | null>(null);
  const setRecord = useCallback((next: { key: string; value: WikiReviewState | null }) => {
    recordNow.current = next;
    setRecordState(next);
  }, []);
  const [busy, setBusy] = useState(false);
  // Every page's record is read: a save that met an outside change may have left the user's
  // version of a block in a snapshot of a page that is otherwise never reviewed.
  useEffect(() => {
    if (root === null) return;
    let live = true;
    const current = keyOf(root, rel);
    loadReviewState(root, rel).then(
      (value) => live && setRecord({ key: current, value }),
      (e: unknown) => console.warn("[wiki] review record read failed", rel, e),
    );
    return () => {
      live = false;
    };
  }, [root, rel, pageType, setRecord]);
  const recordRead = record !== null && record.key === key;
  const hasSnapshot = recordRead && record.value?.reviewSnapshot != null;
  const reviewState =
    isLoaded && recordRead && (isReviewableType(pageType) || hasSnapshot)
      ? computeReviewState(record.value, content)
      : null;
  const changes = useMemo(
    () => (reviewState === "dirty" && recordRead ? reviewChangesOf(record.value, content) : []),
    [reviewState, recordRead, record, content],
  );
  const editable = reviewState !== "dirty";

  const latest = useLatest({ busy, recordRead, record, content, root, loaded, key });
  // Snapshot writes land in the order they were asked for, so a mark seen and the user's own
  // save right after it end with the saved text as the snapshot.
  const snapshotWrites = useRef<Promise<unknown>>(Promise.resolve());
  // Set while a review operation will leave a snapshot: a save finishing meanwhile is the
  // user's own and moves it.
  const snapshotComing = useRef(false);
  const showSnapshot = useCallback(
    (snapshot: string, now: number) => {
      if (root === null) return;
      setRecord({
        key: keyOf(root, rel),
        value: { rel, reviewSnapshot: snapshot, reviewedAt: now },
      });
      wikiIndexStore
        .getState()
        .setReviewState(
          rel,
          computeReviewState({ reviewSnapshot: snapshot }, latest.current.content),
        );
    },
    [root, rel, latest, setRecord],
  );
  // The snapshot asked for last: an older write that finishes later shows nothing.
  const snapshotsAsked = useRef(0);
  const storeSnapshot = useCallback(
    (snapshot: string, now = Date.now(), shown = false) => {
      if (root === null) return Promise.resolve();
      const asked = ++snapshotsAsked.current;
      const write = snapshotWrites.current.then(async () => {
        await saveReviewSnapshot(root, rel, snapshot, now);
        if (!shown && asked === snapshotsAsked.current) showSnapshot(snapshot, now);
      });
      // The caller hears of this write's failure; the queue goes on after it.
      snapshotWrites.current = write.catch(() => {});
      return write;
    },
    [root, rel, showSnapshot],
  );
  const run = useCallback(
    async (work: () => Promise<void>, fallback: string) => {
      if (latest.current.busy) return;
      setBusy(true);
      try {
        await work();
      } catch (error) {
        toast.error(errorText(error) || fallback);
      } finally {
        setBusy(false);
      }
    },
    [latest],
  );

  const review: PageReview = {
    state: reviewState,
    changes,
    busy,
    accept: (id) =>
      void run(async () => {
        const snapshot = latest.current.record?.value?.reviewSnapshot;
        if (snapshot == null) return;
        const next = keepReviewChange(snapshot, content, id);
        await storeSnapshot(
          computeReviewState({ reviewSnapshot: next }, content) === "clean" ? content : next,
        );
      }, "保留失败，请重试"),
    revert: (id) =>
      void run(async () => {
        const { record: current, root: r, loaded: page, key: k } = latest.current;
        const snapshot = current?.value?.reviewSnapshot;
        if (snapshot == null || r === null || !page || page.key !== k) return;
        const text = undoReviewChange(content, snapshot, id);
        await writeAndRecord(r, rel, text, () => writeWikiFile(r, rel, text, { commit: true }));
        const settled =
          computeReviewState({ reviewSnapshot: snapshot }, text) === "clean" ? text : snapshot;
        if (settled !== snapshot) await storeSnapshot(settled);
        apply(applyText(page.key, rel, text));
        wikiIndexStore.getState().updatePageSoon(rel);
      }, "撤销失败，请重试"),
    markSeen: () =>
      void run(async () => {
        snapshotComing.current = true;
        try {
          await storeSnapshot(content);
        } finally {
          snapshotComing.current = false;
        }
      }, "标记失败，请重试"),
  };

  const onSaved = (text: string) => {
    if (!loaded || loaded.key !== key) return;
    const settled = settleSave(
      loaded,
      text,
      { headOverride, materialsOverride },
      reviewState,
      snapshotComing.current ||
        (recordNow.current?.key === key && recordNow.current.value?.reviewSnapshot != null),
    );
    // The saved text is the page's new base: what a dropped override set comes from it now.
    setLoaded((l) => (l && l.key === key ? settled.page : l));
    if (settled.dropHeadOverride) setHeadOverride(null);
    if (settled.dropMaterialsOverride) setMaterialsOverride(null);
    // The new snapshot is shown with the new base, not after its write: in between the page
    // would read as changed by others, and its editor, typed into, would close.
    if (settled.noteUserSave && root !== null) {
      const now = Date.now();
      setRecord({ key: keyOf(root, rel), value: { rel, reviewSnapshot: text, reviewedAt: now } });
      wikiIndexStore.getState().setReviewState(rel, "clean");
      void storeSnapshot(text, now, true).catch(
        logFailure("[wiki]", "storing the review snapshot"),
      );
    }
    wikiIndexStore.getState().updatePageSoon(rel);
  };

  // What the page's editors changed and have not reported yet, with the overrides of the
  // last render.
  const lastEdit = useLatest({ loaded: isLoaded ? loaded : null, headOverride, materialsOverride });
  const takePending = () => {
    flushReportsOf(rel);
    const { loaded: page, ...overrides } = lastEdit.current;
    if (!userEditedNow.current) return null;
    return page && fullTextOf(page, { ...edited.current, ...overrides });
  };

  // A save met an outside change: the page now holds the merged text, and where both
  // changed the same blocks the review shows the two versions.
  const onMerged = (merged: MergedSave) => {
    if (!loaded || loaded.key !== key || root === null) return;
    apply(applyText(loaded.key, rel, merged.text));
    if (merged.snapshot !== null) showSnapshot(merged.snapshot, Date.now());
    wikiIndexStore.getState().updatePageSoon(rel);
    if (merged.overlaps)
      toast.warning("这页在磁盘上也被改过：同一段的两个版本都已留下，请逐段审查");
    else toast.info("这页在磁盘上也被改过：已与你的改动合并");
  };

  const {
    state: saveState,
    flush,
    changed,
  } = useAutosave({
    root,
    rel,
    text: fullText,
    baseline: content,
    enabled: autosaveEnabled(isLoaded, error, reviewState),
    edited: userEdited,
    paused: suggesting,
    reviewsOutsideEdits: isReviewableType(pageType) && hasSnapshot,
    onSaved,
    onMerged,
    takePending,
  });
  // The page's editors announce each change and write their text out only for the save.
  useEffect(() => watchChangesOf(rel, changed), [rel, changed]);

  const [view] = useState(() => Symbol(rel));
  useEffect(() => {
    if (isLoaded) markFailing(view, saveState === "error");
  }, [view, isLoaded, saveState]);
  useEffect(() => () => markFailing(view, false), [view]);

  const unsaved = isLoaded && error === null && fullText !== content;

  // Book lists asked for while the page loads wait for it.
  const latestText = useLatest(fullText);
  const setBookIds = useCallback(
    (ids: string[]) => {
      const kept = cleanBookIds(ids);
      const { loaded: page, key: k } = latest.current;
      if (!page || page.key !== k) {
        pendingBookIds.current = kept;
        return;
      }
      setHeadOverride(headOf(setFrontmatterBookIds(latestText.current, kept)));
    },
    [latest, latestText],
  );
  useEffect(() => {
    if (!isLoaded || pendingBookIds.current === null) return;
    const ids = pendingBookIds.current;
    pendingBookIds.current = null;
    setHeadOverride(headOf(setFrontmatterBookIds(fullText, ids)));
    setUserEdited(true);
  }, [isLoaded, fullText, setUserEdited]);

  // A window focus re-reads a page with nothing pending, at most every 2 s.
  const focusState = useLatest({ root, unsaved, saveState, isLoaded, content, key });
  useEffect(() => {
    const onFocus = () => {
      const s = focusState.current;
      const due = focusRereadDue({
        root: s.root,
        loaded: s.isLoaded,
        unsaved: s.unsaved,
        saveState: s.saveState,
        now: Date.now(),
        lastReread: lastReread.current,
      });
      if (!due || s.root === null) return;
      lastReread.current = Date.now();
      const r = s.root;
      readWikiFile(r, rel).then(
        (text) => {
          const now = focusState.current;
          if (now.key !== s.key || text === now.content) return;
          try {
            apply(applyText(s.key!, rel, text));
          } catch (error) {
            setLoadError({ key: s.key!, message: errorText(error) || "主题读取失败" });
          }
        },
        (error: unknown) => {
          if (isQuestionRel(rel) && focusState.current.key === s.key)
            setLoadError({ key: s.key!, message: errorText(error) || "主题读取失败" });
        },
      );
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [rel, apply, focusState]);

  return {
    content,
    draft: topic ? "" : draft,
    document,
    materials,
    fullText,
    unsaved,
    loading,
    error,
    editorKey,
    editable,
    review,
    saveState,
    pageType,
    isTopic: topic !== null,
    setDraft: (text) => {
      setUserEdited(true);
      setDraftText(text);
    },
    setDocument: (doc) => {
      setUserEdited(true);
      setDocumentNode(doc);
    },
    setBookIds: (ids) => {
      setUserEdited(true);
      setBookIds(ids);
    },
    setMaterials: (tree) => {
      if (!topic || !editable) return;
      setMaterialsOverride(validateMaterialsTree(tree));
      setUserEdited(true);
    },
    rebuildEditor: () => setEditorKey((k) => k + 1),
    flush,
    setSuggesting,
  };
}
