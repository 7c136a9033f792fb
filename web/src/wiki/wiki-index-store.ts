// The index of the chosen knowledge-base folder, with the attribution and review state of
// its pages. Refreshed whole when the folder may have changed (the outside agent edits the
// same files), and page by page after the application's own saves, batched.
import { createStore } from "@/lib/store";
import { pageTypeOf } from "./page/page-type";
import { isReviewableType, computeReviewState, type ReviewState } from "./review/review-diff";
import {
  loadReviewState,
  loadReviewStates,
  syncEditAttribution,
  type WikiPageAttribution,
  type WikiReviewState,
} from "./review/page-records";
import {
  emptyLoadedFolder,
  emptyWikiIndex,
  loadWikiIndex,
  updateIndexPage,
  type EarlyPages,
  type LoadedFolder,
  type WikiIndex,
} from "./index/wiki-index";
import { compareChinese } from "./index/collation";
import type { WikiPage, WikiPageRecord } from "./index/page-record";
import { readWikiFile, readWikiFiles, listWikiTree } from "./wiki-folder";
import { wikiTreeStore } from "./wiki-tree-store";

export const INDEX_UPDATE_DELAY_MS = 1500;

export interface WikiIndexState {
  index: WikiIndex;
  // While a folder is loaded the first time: its topics read so far, in the index's order
  // (links not yet resolved), so the board need not wait for the whole folder; `topicsRead`
  // once they are all there.
  topicsSoFar: WikiPage[];
  topicsRead: boolean;
  loading: boolean;
  indexedRoot: string | null;
  error: string | null;
  warnings: string[];
  attribution: Map<string, WikiPageAttribution>;
  reviewStates: Map<string, ReviewState>;
  refresh(): Promise<void>;
  refreshSoon(): void;
  updatePageSoon(rel: string): void;
  setReviewState(rel: string, state: ReviewState): void;
  // A view drawing the topics read so far holds the rest of the folder back until it calls
  // the function returned: the rest is read once no view holds it, or while the window is
  // hidden (nothing is drawn then).
  holdRest(): () => void;
}

const NO_TOPICS: WikiPage[] = [];

const initial = () => ({
  index: emptyWikiIndex(),
  topicsSoFar: NO_TOPICS,
  topicsRead: false,
  loading: false,
  indexedRoot: null,
  error: null,
  warnings: [],
  attribution: new Map<string, WikiPageAttribution>(),
  reviewStates: new Map<string, ReviewState>(),
});

// Every full refresh takes a new generation; only the latest one, and the single-page
// updates started in it, may write the store.
let generation = 0;
let loaded = false;
let pending: "all" | Set<string> | null = null;
let pendingRoot: string | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
// What the last load read, reused while the listing shows the same times.
let folder: LoadedFolder = emptyLoadedFolder();
// Review states by page, reused while neither the snapshot nor the text changed.
const reviewCache = new Map<
  string,
  { snapshot: string | null; text: string; state: ReviewState }
>();

const treeRoot = () => wikiTreeStore.getState().root;

// Views holding the rest of a folder back, and the loads waiting to read it.
let holds = 0;
const waiting: (() => void)[] = [];

const held = () => holds > 0 && !document.hidden;

function releaseWaiting() {
  if (held()) return;
  document.removeEventListener("visibilitychange", releaseWaiting);
  for (const go of waiting.splice(0)) go();
}

function untilReleased(): Promise<void> {
  if (!held()) return Promise.resolve();
  document.addEventListener("visibilitychange", releaseWaiting);
  return new Promise((go) => waiting.push(go));
}

interface TopicSoFar {
  at: number;
  page: WikiPage;
}

// The topics of a batch merged into those read before: by title as the index sorts them,
// then by place in the listing, as its stable sort leaves them.
function mergeTopics(known: TopicSoFar[], parsed: { at: number; record: WikiPageRecord }[]) {
  const fresh = parsed.map(({ at, record }) => ({
    at,
    page: { ...record, outLinks: [], danglingLinks: [] },
  }));
  return [...known, ...fresh].sort(
    (a, b) => compareChinese(a.page.title, b.page.title) || a.at - b.at,
  );
}

function reviewStateOf(rel: string, record: WikiReviewState | null | undefined, text: string) {
  const snapshot = record?.reviewSnapshot ?? null;
  const known = reviewCache.get(rel);
  if (known && known.snapshot === snapshot && known.text === text) return known.state;
  const state = computeReviewState(record, text);
  reviewCache.set(rel, { snapshot, text, state });
  return state;
}

export const wikiIndexStore = createStore<WikiIndexState>((set, get) => {
  const current = (gen: number, root: string) => gen === generation && treeRoot() === root;

  // Attribution and review states follow the index without holding it up; their failures
  // never touch it.
  function followUp(root: string, gen: number, texts: { rel: string; content: string }[]) {
    syncEditAttribution(root, texts)
      .then((attribution) => {
        if (gen === generation) set({ attribution });
      })
      .catch((e: unknown) => console.warn("[wikiIndex] attribution failed", e));
    const reviewable = texts.filter((p) => isReviewableType(pageTypeOf(p.rel)));
    if (reviewable.length === 0) return;
    loadReviewStates(root)
      .then((records) => {
        if (gen !== generation) return;
        const states = new Map<string, ReviewState>();
        for (const page of reviewable) {
          try {
            states.set(page.rel, reviewStateOf(page.rel, records.get(page.rel), page.content));
          } catch (e) {
            console.warn("[wikiIndex] review state failed", page.rel, e);
          }
        }
        set({ reviewStates: states });
      })
      .catch((e: unknown) => console.warn("[wikiIndex] review states failed", e));
  }

  async function updatePage(root: string, rel: string, gen: number) {
    let text: string;
    let index: WikiIndex;
    try {
      text = await readWikiFile(root, rel);
      if (get().loading || !current(gen, root)) return;
      index = updateIndexPage(get().index, rel, text, Date.now());
    } catch {
      void get().refresh();
      return;
    }
    // The next full load reads this page again.
    folder.pages.delete(rel);
    set({ index, warnings: index.warnings });
    syncEditAttribution(root, [{ rel, content: text }])
      .then((attribution) => {
        if (gen === generation) set({ attribution });
      })
      .catch((e: unknown) => console.warn("[wikiIndex] attribution failed", e));
    if (!isReviewableType(pageTypeOf(rel))) return;
    loadReviewState(root, rel)
      .then((record) => {
        if (gen === generation) get().setReviewState(rel, reviewStateOf(rel, record, text));
      })
      .catch((e: unknown) => console.warn("[wikiIndex] review state failed", e));
  }

  function fire() {
    timer = null;
    if (get().loading) {
      schedule();
      return;
    }
    const update = pending;
    const noted = pendingRoot;
    pending = null;
    if (update === null) return;
    const root = treeRoot();
    if (
      update === "all" ||
      root === null ||
      root !== noted ||
      !loaded ||
      get().indexedRoot !== root
    ) {
      void get().refresh();
      return;
    }
    for (const rel of update) void updatePage(root, rel, generation);
  }

  function schedule() {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(fire, INDEX_UPDATE_DELAY_MS);
  }

  // A pending update asked for another folder is dropped.
  function noteRoot() {
    const root = treeRoot();
    if (pendingRoot !== root) pending = null;
    pendingRoot = root;
  }

  return {
    ...initial(),

    async refresh() {
      const root = treeRoot();
      const gen = ++generation;
      if (root === null) {
        loaded = false;
        folder = emptyLoadedFolder();
        set(initial());
        return;
      }
      if (get().indexedRoot !== root) {
        // Another folder never shows the previous folder's pages.
        loaded = false;
        folder = emptyLoadedFolder();
        reviewCache.clear();
        set({ ...initial(), loading: get().loading });
      }
      set({ loading: true, error: null });
      const reading: LoadedFolder = { pages: new Map(folder.pages), index: folder.index };
      let soFar: TopicSoFar[] = [];
      const early: EarlyPages | undefined =
        get().indexedRoot === root
          ? undefined
          : {
              wanted: (rel) => pageTypeOf(rel) === "question",
              onParsed(parsed) {
                if (parsed.length === 0 || !current(gen, root)) return;
                soFar = mergeTopics(soFar, parsed);
                set({ topicsSoFar: soFar.map((t) => t.page) });
              },
              allParsed() {
                if (current(gen, root)) set({ topicsRead: true });
                return untilReleased();
              },
            };
      let index: WikiIndex;
      try {
        index = await loadWikiIndex(
          { listTree: () => listWikiTree(root), readFiles: (rels) => readWikiFiles(root, rels) },
          reading,
          undefined,
          early,
        );
      } catch (e) {
        if (!current(gen, root)) return;
        console.warn("[wikiIndex] refresh failed", e);
        set({
          loading: false,
          topicsSoFar: NO_TOPICS,
          topicsRead: false,
          error: "知识库读取失败，已保留上次内容与地图位置",
        });
        return;
      }
      if (!current(gen, root)) return;
      folder = reading;
      loaded = true;
      set({
        index,
        topicsSoFar: NO_TOPICS,
        topicsRead: false,
        indexedRoot: root,
        warnings: index.warnings,
        loading: false,
        error: null,
      });
      followUp(
        root,
        gen,
        [...reading.pages].map(([rel, page]) => ({ rel, content: page.text })),
      );
    },

    refreshSoon() {
      noteRoot();
      pending = "all";
      schedule();
    },

    updatePageSoon(rel) {
      noteRoot();
      if (pending === null) pending = new Set([rel]);
      else if (pending !== "all") pending.add(rel);
      schedule();
    },

    setReviewState(rel, state) {
      set((s) => ({ reviewStates: new Map(s.reviewStates).set(rel, state) }));
    },

    holdRest() {
      holds++;
      let holding = true;
      return () => {
        if (!holding) return;
        holding = false;
        holds--;
        releaseWaiting();
      };
    },
  };
});
