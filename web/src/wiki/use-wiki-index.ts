// A view's access to the index: it refreshes the index when the view starts, when the
// chosen folder changes, and when the window regains focus (at most every 2 s per view).
import { useEffect, useRef } from "react";
import { useStore } from "@/lib/store";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

const FOCUS_REFRESH_MS = 2000;

export function useWikiIndex() {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const lastRefresh = useRef(0);
  useEffect(() => {
    lastRefresh.current = Date.now();
    void wikiIndexStore.getState().refresh();
  }, [root]);
  useEffect(() => {
    const onFocus = () => {
      if (Date.now() - lastRefresh.current < FOCUS_REFRESH_MS) return;
      lastRefresh.current = Date.now();
      void wikiIndexStore.getState().refresh();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);
  const index = useStore(wikiIndexStore, (s) => s.index);
  const loading = useStore(wikiIndexStore, (s) => s.loading);
  const warnings = useStore(wikiIndexStore, (s) => s.warnings);
  const attribution = useStore(wikiIndexStore, (s) => s.attribution);
  const reviewStates = useStore(wikiIndexStore, (s) => s.reviewStates);
  const { refresh, refreshSoon, updatePageSoon } = wikiIndexStore.getState();
  return {
    index,
    loading,
    warnings,
    attribution,
    reviewStates,
    refresh,
    refreshSoon,
    updatePageSoon,
  };
}
