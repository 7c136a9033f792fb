// The tab controller of a page view: the tabs state for the main page, on only while the
// window is wide enough, restored from web storage once the index knows the main page and
// written back 300 ms after the last change.
import { useCallback, useEffect, useReducer, useState } from "react";
import type { OpenPageOptions } from "../wiki-editor/page-context";
import {
  initialPageTabs,
  pageTabsReducer,
  type PageTabsAction,
  type PageTabsState,
} from "./page-tabs";
import { pageTabsKey, restorePageTabs, storedPageTabs } from "./page-tabs-storage";

export const TABS_MIN_WIDTH_PX = 1024;
const SAVE_DELAY_MS = 300;

const WIDE_QUERY = `(min-width: ${TABS_MIN_WIDTH_PX}px)`;

function useWideWindow(): boolean {
  const [wide, setWide] = useState(() => window.innerWidth >= TABS_MIN_WIDTH_PX);
  useEffect(() => {
    const query = window.matchMedia?.(WIDE_QUERY);
    const onChange = () => setWide(window.innerWidth >= TABS_MIN_WIDTH_PX);
    onChange();
    query?.addEventListener("change", onChange);
    window.addEventListener("resize", onChange);
    return () => {
      query?.removeEventListener("change", onChange);
      window.removeEventListener("resize", onChange);
    };
  }, []);
  return wide;
}

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or refused storage only loses the arrangement.
  }
}

const mainOf = (state: PageTabsState) => {
  for (const pane of state.panes) {
    const tab = pane.tabs.find((t) => t.main);
    if (tab) return { pane, tab };
  }
  return null;
};

// The arrangement read from storage with the main tab under the id it has now, and its pane
// too where that id is free: a new key would mount the main page again, and its editor
// would read and draw a long page a second time.
function keepMainKeys(restored: PageTabsState, current: PageTabsState): PageTabsState {
  const was = mainOf(current);
  const now = mainOf(restored);
  if (!was || !now) return restored;
  const taken = (id: string) =>
    restored.panes.some((p) => p.id === id || p.tabs.some((t) => t.id === id));
  const tabId = taken(was.tab.id) ? now.tab.id : was.tab.id;
  const paneId = taken(was.pane.id) ? now.pane.id : was.pane.id;
  return {
    ...restored,
    focusedPane: restored.focusedPane === now.pane.id ? paneId : restored.focusedPane,
    panes: restored.panes.map((p) =>
      p !== now.pane
        ? p
        : {
            ...p,
            id: paneId,
            activeId: p.activeId === now.tab.id ? tabId : p.activeId,
            tabs: p.tabs.map((t) => (t === now.tab ? { ...t, id: tabId } : t)),
          },
    ),
  };
}

export interface PeekOptions extends OpenPageOptions {
  readOnly?: boolean;
}

export interface PageTabsController {
  state: PageTabsState;
  enabled: boolean;
  openPeek(rel: string, options?: PeekOptions): void;
  dispatch(action: PageTabsAction): void;
}

export function usePageTabs(mainRel: string, exists: (rel: string) => boolean): PageTabsController {
  const enabled = useWideWindow();
  const [state, dispatch] = useReducer(pageTabsReducer, mainRel, (rel) => initialPageTabs(rel));
  // The main rel the stored arrangement was tried for: until then nothing is written.
  const [restoredFor, setRestoredFor] = useState<string | null>(null);
  const [shownFor, setShownFor] = useState(mainRel);

  if (shownFor !== mainRel) {
    setShownFor(mainRel);
    setRestoredFor(null);
    dispatch({ type: "reset", rel: mainRel });
  }
  if (!enabled && restoredFor !== null) {
    setRestoredFor(null);
    dispatch({ type: "reset", rel: mainRel });
  }

  // Once per main rel, and only when the index knows the main page.
  if (enabled && restoredFor !== mainRel && exists(mainRel)) {
    setRestoredFor(mainRel);
    const restored = restorePageTabs(readStored(pageTabsKey(mainRel)), mainRel, exists);
    if (restored) dispatch({ type: "replace", state: keepMainKeys(restored, state) });
  }

  useEffect(() => {
    if (restoredFor !== mainRel) return;
    const timer = window.setTimeout(
      () => writeStored(pageTabsKey(mainRel), JSON.stringify(storedPageTabs(state))),
      SAVE_DELAY_MS,
    );
    return () => window.clearTimeout(timer);
  }, [state, restoredFor, mainRel]);

  const openPeek = useCallback(
    (rel: string, options: PeekOptions = {}) =>
      dispatch({
        type: "open",
        rel,
        ...(options.readOnly && { readOnly: true }),
        ...(options.blockId && { blockId: options.blockId }),
        ...(options.background && { background: true }),
      }),
    [],
  );
  return { state, enabled, openPeek, dispatch };
}
