// One page as read from the folder: its read on opening, its read again on window focus, and
// the text each read shows, which starts the page's edits afresh.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { errorText } from "@/lib/error-text";
import { useLatest } from "@/lib/use-latest";
import { useStore } from "@/lib/store";
import { splitPageText } from "./page/page-text";
import {
  checkTopicDocumentSchema,
  toTopicDocument,
  type TopicDocument,
} from "./page/topic-document";
import type { SaveState } from "./review/autosave";
import { focusRereadDue, type LoadedPage } from "./page-edit-rules";
import { readWikiFile } from "./wiki-folder";
import { wikiTreeStore } from "./wiki-tree-store";

export const isQuestionRel = (rel: string) => rel.startsWith("questions/");

const keyOf = (root: string, rel: string) => `${root}\u0000${rel}`;

// The text applied to the page: a question page becomes a topic document whose content the
// editor must know entirely, or the load fails with that check's message.
function applyText(key: string, rel: string, text: string): LoadedPage {
  if (isQuestionRel(rel)) {
    const topic = toTopicDocument(text);
    checkTopicDocumentSchema(topic.doc);
    return { key, content: text, parts: null, topic, wasMarkdown: !/^\s*\{/.test(text) };
  }
  return { key, content: text, parts: splitPageText(text), topic: null, wasMarkdown: true };
}

export interface PageLoad {
  root: string | null;
  rel: string;
  // The page in its folder; null while no folder is chosen.
  key: string | null;
  // The page read (or last saved) while it is the one shown, else null.
  page: LoadedPage | null;
  loading: boolean;
  error: string | null;
  content: string;
  topic: TopicDocument | null;
  // Shows `text` as the page `key` holds, its edits started afresh; throws the message of a
  // question page the editor cannot hold.
  apply(key: string, text: string): void;
  // A save's settled page becomes the base, unless another page is shown by now.
  rebase(page: LoadedPage): void;
  // The page `key` reads as failed with `message`.
  fail(key: string, message: string): void;
  // When the page was last read from the folder.
  lastReread: RefObject<number>;
}

// `reset` starts the edits afresh from a page just read.
export function usePageLoad(rel: string, reset: (page: LoadedPage) => void): PageLoad {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const key = root === null ? null : keyOf(root, rel);
  const [loaded, setLoaded] = useState<LoadedPage | null>(null);
  const [loadError, setLoadError] = useState<{ key: string; message: string } | null>(null);
  const lastReread = useRef(0);

  const apply = useCallback(
    (pageKey: string, text: string) => {
      const next = applyText(pageKey, rel, text);
      setLoaded(next);
      setLoadError(null);
      reset(next);
    },
    [rel, reset],
  );
  const rebase = useCallback(
    (next: LoadedPage) => setLoaded((l) => (l && l.key === next.key ? next : l)),
    [],
  );
  const fail = useCallback(
    (pageKey: string, message: string) => setLoadError({ key: pageKey, message }),
    [],
  );

  useEffect(() => {
    if (root === null) {
      void wikiTreeStore.getState().loadRoot();
      return;
    }
    const current = keyOf(root, rel);
    let live = true;
    lastReread.current = Date.now();
    readWikiFile(root, rel).then(
      (text) => {
        if (!live) return;
        try {
          apply(current, text);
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

  const page = loaded !== null && loaded.key === key ? loaded : null;
  const error =
    root === null ? "尚未选择 Wiki 目录" : loadError?.key === key ? loadError.message : null;
  return {
    root,
    rel,
    key,
    page,
    loading: root !== null && page === null && error === null,
    error,
    content: page ? page.content : "",
    topic: page ? page.topic : null,
    apply,
    rebase,
    fail,
    lastReread,
  };
}

// A window focus re-reads a page with nothing pending, at most every 2 s. What is pending is
// asked of the save itself, when the focus comes and again when the read is back: a key
// typed in between is in the editor before any drawn state says so, and the page read
// from disk would replace it.
export function useFocusReread(
  load: PageLoad,
  unsaved: boolean,
  saveState: SaveState,
  quiet: () => boolean,
) {
  const { root, rel, key, content, apply, fail, lastReread } = load;
  const isLoaded = load.page !== null;
  const focusState = useLatest({ root, unsaved, saveState, isLoaded, content, key });
  useEffect(() => {
    const onFocus = () => {
      const s = focusState.current;
      const due = focusRereadDue({
        root: s.root,
        loaded: s.isLoaded,
        unsaved: s.unsaved || !quiet(),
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
          if (now.key !== s.key || text === now.content || now.unsaved || !quiet()) return;
          try {
            apply(s.key!, text);
          } catch (error) {
            fail(s.key!, errorText(error) || "主题读取失败");
          }
        },
        (error: unknown) => {
          if (isQuestionRel(rel) && focusState.current.key === s.key)
            fail(s.key!, errorText(error) || "主题读取失败");
        },
      );
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [rel, apply, fail, focusState, lastReread, quiet]);
}
