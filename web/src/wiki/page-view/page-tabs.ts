// The tabbed workspace beside a main page: one or two panes of tabs, each tab with its own
// history, a reopen stack and a pending block to scroll to. Pure transitions only; the view
// and the stored form live beside it.

export interface PageTab {
  id: string;
  rel: string;
  history: string[];
  cursor: number;
  readOnly: boolean;
  pinned: boolean;
  main?: true;
}

export interface PagePane {
  id: string;
  tabs: PageTab[];
  activeId: string;
}

export interface TabAnchor {
  rel: string;
  blockId: string;
  seq: number;
}

export interface PageTabsState {
  panes: PagePane[];
  focusedPane: string;
  closed: PageTab[];
  anchor: TabAnchor | null;
  seq: number;
}

export type PageTabsAction =
  | { type: "reset"; rel: string }
  | { type: "replace"; state: PageTabsState }
  | { type: "clearAnchor" }
  | {
      type: "open";
      rel: string;
      readOnly?: boolean;
      blockId?: string;
      background?: boolean;
      pane?: string;
    }
  | { type: "navigate"; tabId: string; rel: string; blockId?: string }
  | { type: "activate"; pane: string; tabId: string }
  | { type: "focusPane"; pane: string }
  | { type: "close"; tabId: string }
  | { type: "closeOthers"; tabId: string }
  | { type: "closeRight"; tabId: string }
  | { type: "togglePin"; tabId: string }
  | { type: "back"; tabId: string }
  | { type: "forward"; tabId: string }
  | { type: "reorder"; pane: string; from: number; to: number }
  | { type: "moveToPane"; tabId: string; pane: string; index?: number }
  | { type: "split"; tabId: string; side: "left" | "right" }
  | { type: "closePane"; pane: string }
  | { type: "reopenClosed" };

const REOPEN_LIMIT = 10;

export function initialPageTabs(rel: string, seq = 1): PageTabsState {
  return {
    panes: [{ id: "pane-0", tabs: [mainTab("tab-0", rel)], activeId: "tab-0" }],
    focusedPane: "pane-0",
    closed: [],
    anchor: null,
    seq,
  };
}

export function mainEntry(rel: string): Omit<PageTab, "id"> {
  return { rel, history: [rel], cursor: 0, readOnly: false, pinned: true, main: true };
}

const mainTab = (id: string, rel: string): PageTab => ({ id, ...mainEntry(rel) });

export interface TabPlace {
  pane: PagePane;
  tab: PageTab;
  index: number;
}

export function findTab(state: PageTabsState, tabId: string): TabPlace | null {
  for (const pane of state.panes) {
    const index = pane.tabs.findIndex((t) => t.id === tabId);
    const tab = pane.tabs[index];
    if (tab) return { pane, tab, index };
  }
  return null;
}

function findRel(state: PageTabsState, rel: string): TabPlace | null {
  for (const pane of state.panes) {
    const index = pane.tabs.findIndex((t) => t.rel === rel);
    const tab = pane.tabs[index];
    if (tab) return { pane, tab, index };
  }
  return null;
}

const paneOf = (state: PageTabsState, id: string) => state.panes.find((p) => p.id === id);

// The range a tab may be placed in within `tabs` (which do not hold it): pinned tabs after
// the main tab and before the unpinned ones, unpinned ones after every pinned tab.
export function insertionRange(tabs: readonly PageTab[], pinned: boolean): [number, number] {
  const p = tabs.filter((t) => t.main || t.pinned).length;
  const f = tabs[0]?.main ? 1 : 0;
  return pinned ? [f, p] : [p, tabs.length];
}

export function insertTab(tabs: readonly PageTab[], tab: PageTab, requested?: number): PageTab[] {
  const [low, high] = insertionRange(tabs, tab.pinned);
  const at = Math.min(high, Math.max(low, requested ?? high));
  return [...tabs.slice(0, at), tab, ...tabs.slice(at)];
}

const withPane = (state: PageTabsState, pane: PagePane): PageTabsState => ({
  ...state,
  panes: state.panes.map((p) => (p.id === pane.id ? pane : p)),
});

function normalise(state: PageTabsState): PageTabsState {
  const allEmpty = state.panes.every((p) => p.tabs.length === 0);
  const panes = (allEmpty ? state.panes : state.panes.filter((p) => p.tabs.length > 0)).map((p) =>
    p.tabs.some((t) => t.id === p.activeId)
      ? p
      : { ...p, activeId: p.tabs[p.tabs.length - 1]?.id ?? "" },
  );
  const focusedPane = panes.some((p) => p.id === state.focusedPane)
    ? state.focusedPane
    : (panes[0]?.id ?? "");
  return { ...state, panes, focusedPane };
}

// The active tab once `tabId` has left `pane`: the tab to its right, else the last one.
function activeAfterTakingOut(pane: PagePane, tabId: string): string {
  if (pane.activeId !== tabId) return pane.activeId;
  const index = pane.tabs.findIndex((t) => t.id === tabId);
  const rest = pane.tabs.filter((t) => t.id !== tabId);
  return (rest[index] ?? rest[rest.length - 1])?.id ?? "";
}

function pushClosed(closed: PageTab[], tabs: PageTab[]): PageTab[] {
  return [...[...tabs].reverse(), ...closed].slice(0, REOPEN_LIMIT);
}

function closeTabs(state: PageTabsState, paneId: string, ids: ReadonlySet<string>): PageTabsState {
  const pane = paneOf(state, paneId);
  if (!pane) return state;
  const closing = pane.tabs.filter((t) => ids.has(t.id) && !t.main);
  if (closing.length === 0) return state;
  const gone = new Set(closing.map((t) => t.id));
  const rest = pane.tabs.filter((t) => !gone.has(t.id));
  let activeId = pane.activeId;
  if (gone.has(activeId)) {
    const old = pane.tabs.findIndex((t) => t.id === activeId);
    const right = pane.tabs.slice(old + 1).find((t) => !gone.has(t.id));
    activeId = (right ?? rest[rest.length - 1])?.id ?? "";
  }
  return normalise({
    ...withPane(state, { ...pane, tabs: rest, activeId }),
    closed: pushClosed(state.closed, closing),
  });
}

function activate(state: PageTabsState, place: TabPlace): PageTabsState {
  if (place.pane.activeId === place.tab.id && state.focusedPane === place.pane.id) return state;
  return {
    ...withPane(state, { ...place.pane, activeId: place.tab.id }),
    focusedPane: place.pane.id,
  };
}

function moveTab(
  state: PageTabsState,
  tabId: string,
  targetId: string,
  index?: number,
): PageTabsState {
  const place = findTab(state, tabId);
  const target = paneOf(state, targetId);
  if (!place || !target || place.tab.main) return state;
  const rest = place.pane.tabs.filter((t) => t.id !== tabId);
  if (target.id === place.pane.id) {
    const tabs = insertTab(rest, place.tab, index);
    if (tabs.every((t, i) => t === place.pane.tabs[i])) return state;
    return withPane(state, { ...place.pane, tabs });
  }
  const source = { ...place.pane, tabs: rest, activeId: activeAfterTakingOut(place.pane, tabId) };
  const moved = { ...target, tabs: insertTab(target.tabs, place.tab, index), activeId: tabId };
  return normalise({ ...withPane(withPane(state, source), moved), focusedPane: target.id });
}

// A block to scroll to in the tab showing `rel`; each request is distinct from the last.
function withAnchor(state: PageTabsState, rel: string, blockId?: string): PageTabsState {
  if (!blockId) return state;
  return { ...state, anchor: { rel, blockId, seq: state.seq }, seq: state.seq + 1 };
}

export function pageTabsReducer(state: PageTabsState, action: PageTabsAction): PageTabsState {
  switch (action.type) {
    case "reset":
      return initialPageTabs(action.rel, state.seq + 1);
    case "replace":
      return normalise(action.state);
    case "clearAnchor":
      return state.anchor === null ? state : { ...state, anchor: null };
    case "open": {
      const next = withAnchor(state, action.rel, action.blockId);
      const shown = findRel(next, action.rel);
      if (shown) return action.background ? next : activate(next, shown);
      const pane =
        (action.pane !== undefined ? paneOf(next, action.pane) : undefined) ??
        paneOf(next, next.focusedPane) ??
        next.panes[0];
      if (!pane) return state;
      const tab: PageTab = {
        id: `tab-${next.seq}`,
        rel: action.rel,
        history: [action.rel],
        cursor: 0,
        readOnly: action.readOnly === true,
        pinned: false,
      };
      const opened = { ...pane, tabs: [...pane.tabs, tab] };
      const counted = { ...next, seq: next.seq + 1 };
      if (action.background) return withPane(counted, opened);
      return { ...withPane(counted, { ...opened, activeId: tab.id }), focusedPane: pane.id };
    }
    case "navigate": {
      const place = findTab(state, action.tabId);
      if (!place || place.tab.main) return state;
      const next = withAnchor(state, action.rel, action.blockId);
      if (place.tab.rel === action.rel) return next;
      const shown = findRel(next, action.rel);
      if (shown) return activate(next, shown);
      const history = [...place.tab.history.slice(0, place.tab.cursor + 1), action.rel];
      const tab = { ...place.tab, rel: action.rel, history, cursor: history.length - 1 };
      return withPane(next, {
        ...place.pane,
        tabs: place.pane.tabs.map((t) => (t.id === tab.id ? tab : t)),
      });
    }
    case "activate": {
      const pane = paneOf(state, action.pane);
      const index = pane ? pane.tabs.findIndex((t) => t.id === action.tabId) : -1;
      const tab = pane?.tabs[index];
      if (!pane || !tab) return state;
      return activate(state, { pane, tab, index });
    }
    case "focusPane":
      return paneOf(state, action.pane) && state.focusedPane !== action.pane
        ? { ...state, focusedPane: action.pane }
        : state;
    case "close": {
      const place = findTab(state, action.tabId);
      return place ? closeTabs(state, place.pane.id, new Set([action.tabId])) : state;
    }
    case "closeOthers": {
      const place = findTab(state, action.tabId);
      if (!place) return state;
      const others = place.pane.tabs.filter((t) => t.id !== action.tabId).map((t) => t.id);
      const closed = closeTabs(state, place.pane.id, new Set(others));
      const kept = findTab(closed, action.tabId);
      return kept ? activate(closed, kept) : closed;
    }
    case "closeRight": {
      const place = findTab(state, action.tabId);
      if (!place) return state;
      const right = place.pane.tabs.slice(place.index + 1).filter((t) => !t.pinned);
      return closeTabs(state, place.pane.id, new Set(right.map((t) => t.id)));
    }
    case "togglePin": {
      const place = findTab(state, action.tabId);
      if (!place || place.tab.main) return state;
      const tab = { ...place.tab, pinned: !place.tab.pinned };
      const rest = place.pane.tabs.filter((t) => t.id !== tab.id);
      const [low, high] = insertionRange(rest, tab.pinned);
      const tabs = insertTab(rest, tab, tab.pinned ? high : low);
      return withPane(state, { ...place.pane, tabs });
    }
    case "back":
    case "forward": {
      const place = findTab(state, action.tabId);
      if (!place) return state;
      const cursor = place.tab.cursor + (action.type === "back" ? -1 : 1);
      if (cursor < 0 || cursor >= place.tab.history.length) return state;
      const tab = { ...place.tab, cursor, rel: place.tab.history[cursor]! };
      return withPane(state, {
        ...place.pane,
        tabs: place.pane.tabs.map((t) => (t.id === tab.id ? tab : t)),
      });
    }
    case "reorder": {
      const pane = paneOf(state, action.pane);
      const tab = pane?.tabs[action.from];
      if (!pane || !tab || tab.main) return state;
      return moveTab(state, tab.id, pane.id, action.to);
    }
    case "moveToPane":
      return moveTab(state, action.tabId, action.pane, action.index);
    case "split": {
      const place = findTab(state, action.tabId);
      if (!place || place.tab.main) return state;
      if (state.panes.length >= 2) {
        const target = state.panes[action.side === "left" ? 0 : state.panes.length - 1]!;
        return moveTab(state, action.tabId, target.id);
      }
      if (place.pane.tabs.length < 2) return state;
      const source = {
        ...place.pane,
        tabs: place.pane.tabs.filter((t) => t.id !== place.tab.id),
        activeId: activeAfterTakingOut(place.pane, place.tab.id),
      };
      const added: PagePane = {
        id: `pane-${state.seq}`,
        tabs: [place.tab],
        activeId: place.tab.id,
      };
      return {
        ...state,
        panes: action.side === "left" ? [added, source] : [source, added],
        focusedPane: added.id,
        seq: state.seq + 1,
      };
    }
    case "closePane": {
      const pane = paneOf(state, action.pane);
      if (!pane || state.panes.length < 2) return state;
      const main = pane.tabs.find((t) => t.main);
      if (!main) return closeTabs(state, pane.id, new Set(pane.tabs.map((t) => t.id)));
      const other = state.panes.find((p) => p.id !== pane.id)!;
      const closing = pane.tabs.filter((t) => !t.main);
      return normalise({
        ...state,
        panes: [{ ...other, tabs: [main, ...other.tabs] }],
        focusedPane: other.id,
        closed: pushClosed(state.closed, closing),
      });
    }
    case "reopenClosed": {
      const [entry, ...closed] = state.closed;
      if (!entry) return state;
      const shown = findRel(state, entry.rel);
      if (shown) return activate({ ...state, closed }, shown);
      const pane = paneOf(state, state.focusedPane) ?? state.panes[0];
      if (!pane) return state;
      const tab = { ...entry, id: `tab-${state.seq}` };
      return {
        ...withPane(state, { ...pane, tabs: insertTab(pane.tabs, tab), activeId: tab.id }),
        focusedPane: pane.id,
        closed,
        seq: state.seq + 1,
      };
    }
  }
}

// The rels shown in peek tabs, for the map to mark.
export function peekRels(state: PageTabsState): string[] {
  return state.panes.flatMap((p) => p.tabs.filter((t) => !t.main).map((t) => t.rel));
}

// The page of the focused pane's active tab when that is a peek tab: the page the aside and
// the materials panel follow.
export function focusedPeekRel(state: PageTabsState): string | null {
  const pane = state.panes.find((p) => p.id === state.focusedPane);
  const tab = pane?.tabs.find((t) => t.id === pane.activeId);
  return tab && !tab.main ? tab.rel : null;
}
