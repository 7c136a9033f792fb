// The window-wide keys of a tabbed page view: Escape and Ctrl/⌘+W close the focused pane's
// active tab unless it is pinned, Ctrl/⌘+Shift+T reopens, Ctrl/⌘+1…8 pick a tab and 9 the
// last. Escape typed into a field, a button or the editor stays with it.
import { useEffect } from "react";
import { useLatest } from "@/lib/use-latest";
import type { PageTabsAction, PageTabsState } from "./page-tabs";
import type { PageTabsController } from "./use-page-tabs";

const INTERACTIVE =
  'input, textarea, select, button, a, [contenteditable=""], [contenteditable="true"], [role="textbox"], [role="combobox"]';

export interface TabKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

function closeActive(state: PageTabsState): PageTabsAction | null {
  const pane = state.panes.find((p) => p.id === state.focusedPane);
  const tab = pane?.tabs.find((t) => t.id === pane.activeId);
  return tab && !tab.pinned ? { type: "close", tabId: tab.id } : null;
}

// What a key does to the tabs, and whether the key is taken from the page.
export function tabKeyAction(
  e: TabKey,
  state: PageTabsState,
): { action: PageTabsAction | null; consume: boolean } {
  const none = { action: null, consume: false };
  const mod = e.ctrlKey || e.metaKey;
  if (e.key === "Escape" && !mod && !e.altKey) {
    const inside = e.target instanceof Element && e.target.closest(INTERACTIVE) !== null;
    return inside ? none : { action: closeActive(state), consume: false };
  }
  if (!mod || e.altKey) return none;
  const key = e.key.toLowerCase();
  if (key === "w" && !e.shiftKey) return { action: closeActive(state), consume: true };
  if (key === "t" && e.shiftKey) return { action: { type: "reopenClosed" }, consume: true };
  if (!e.shiftKey && /^[1-9]$/.test(e.key)) {
    const pane = state.panes.find((p) => p.id === state.focusedPane);
    if (!pane) return none;
    const n = Number(e.key);
    const tab = n === 9 ? pane.tabs[pane.tabs.length - 1] : pane.tabs[n - 1];
    return {
      action: tab ? { type: "activate", pane: pane.id, tabId: tab.id } : null,
      consume: true,
    };
  }
  return none;
}

export function useTabKeys({ enabled, dispatch, state }: PageTabsController) {
  const latest = useLatest(state);
  useEffect(() => {
    if (!enabled) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const { action, consume } = tabKeyAction(e, latest.current);
      if (consume) e.preventDefault();
      if (action) dispatch(action);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled, dispatch, latest]);
}
