// The arrangement of a main page's tabs as kept in web storage, per main page. Only what
// the user arranged is kept (panes, tabs with their histories, the focused pane); ids, the
// reopen stack and anchors are made anew. A stored value is checked entry by entry, since
// pages it names may have gone since it was written.
import { mainEntry, type PagePane, type PageTab, type PageTabsState } from "./page-tabs";

export const pageTabsKey = (mainRel: string) => `pageTabs:${mainRel}`;

// A tab as stored: everything but its id.
type StoredTab = Omit<PageTab, "id">;

interface StoredArrangement {
  panes: { tabs: StoredTab[]; active: number }[];
  focusedPane: number;
}

export function storedPageTabs(state: PageTabsState): StoredArrangement {
  const panes = state.panes.map((pane) => ({
    tabs: pane.tabs.map((t) => {
      const tab: StoredTab = {
        rel: t.rel,
        history: t.history,
        cursor: t.cursor,
        readOnly: t.readOnly,
        pinned: t.pinned,
      };
      if (t.main) tab.main = true;
      return tab;
    }),
    active: Math.max(
      0,
      pane.tabs.findIndex((t) => t.id === pane.activeId),
    ),
  }));
  return {
    panes,
    focusedPane: Math.max(
      0,
      state.panes.findIndex((p) => p.id === state.focusedPane),
    ),
  };
}

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);

interface Draft {
  tab: Omit<PageTab, "id">;
  storedIndex: number;
}

// A stored tab entry as a tab, or null when the entry is unusable.
function readTab(entry: unknown): Omit<PageTab, "id"> | null {
  if (!isObject(entry) || typeof entry.rel !== "string" || entry.rel === "") return null;
  const rel = entry.rel;
  const history =
    Array.isArray(entry.history) &&
    entry.history.length > 0 &&
    entry.history.every((h) => typeof h === "string")
      ? (entry.history as string[])
      : [rel];
  const cursor = Number.isInteger(entry.cursor) ? (entry.cursor as number) : 0;
  const tab: Omit<PageTab, "id"> = {
    rel,
    history,
    cursor,
    readOnly: entry.readOnly === true,
    pinned: entry.pinned === true,
  };
  if (entry.main === true) tab.main = true;
  return tab;
}

// Keeps the history entries that still exist; the cursor stays on the last kept entry at or
// before it, and a history that no longer leads to the tab's page starts again from it.
function keptHistory(tab: Omit<PageTab, "id">, exists: (rel: string) => boolean) {
  const kept: string[] = [];
  let cursor = -1;
  tab.history.forEach((rel, i) => {
    if (!exists(rel)) return;
    kept.push(rel);
    if (i <= tab.cursor) cursor = kept.length - 1;
  });
  if (cursor < 0 || kept[cursor] !== tab.rel) return { history: [tab.rel], cursor: 0 };
  return { history: kept, cursor };
}

const rank = (t: { main?: true; pinned: boolean }) => (t.main ? 0 : t.pinned ? 1 : 2);

// The stored arrangement for `mainRel`, or null when nothing usable is stored.
export function restorePageTabs(
  raw: string | null,
  mainRel: string,
  exists: (rel: string) => boolean,
): PageTabsState | null {
  if (raw === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isObject(value) || !Array.isArray(value.panes)) return null;

  const placed = new Set<string>();
  let mainPlaced = false;
  const panes: { drafts: Draft[]; active: number; storedIndex: number }[] = [];
  value.panes.slice(0, 2).forEach((stored, storedIndex) => {
    if (!isObject(stored) || !Array.isArray(stored.tabs)) return;
    const active = Number.isInteger(stored.active) ? (stored.active as number) : 0;
    const drafts: Draft[] = [];
    stored.tabs.forEach((entry, tabIndex) => {
      const tab = readTab(entry);
      if (!tab) return;
      if (tab.main) {
        if (mainPlaced) return;
        mainPlaced = true;
        // The main page's own tab wins over a peek of it stored earlier.
        for (const pane of panes) pane.drafts = pane.drafts.filter((d) => d.tab.rel !== mainRel);
        drafts.splice(0, drafts.length, ...drafts.filter((d) => d.tab.rel !== mainRel));
        drafts.push({ tab: mainEntry(mainRel), storedIndex: tabIndex });
        placed.add(mainRel);
        return;
      }
      if (!exists(tab.rel) || placed.has(tab.rel)) return;
      placed.add(tab.rel);
      drafts.push({ tab: { ...tab, ...keptHistory(tab, exists) }, storedIndex: tabIndex });
    });
    panes.push({ drafts, active, storedIndex });
  });

  const focusedIndex = Number.isInteger(value.focusedPane) ? (value.focusedPane as number) : 0;
  let kept = panes
    .map((p): { drafts: Draft[]; active: Draft | null; storedIndex: number } => {
      const activeDraft = p.drafts.find((d) => d.storedIndex === p.active) ?? null;
      const drafts = [...p.drafts].sort((a, b) => rank(a.tab) - rank(b.tab));
      return {
        drafts,
        active: activeDraft ?? drafts[drafts.length - 1] ?? null,
        storedIndex: p.storedIndex,
      };
    })
    .filter((p) => p.drafts.length > 0);
  if (kept.length === 0) return null;

  let focused = kept.find((p) => p.storedIndex === focusedIndex) ?? kept[0]!;
  if (!mainPlaced) {
    kept = kept
      .map((p) => {
        const drafts = p.drafts.filter((d) => d.tab.rel !== mainRel);
        const active = p.active && drafts.includes(p.active) ? p.active : null;
        return { ...p, drafts, active };
      })
      .filter((p, i) => i === 0 || p.drafts.length > 0);
    // The first pane stays, to hold the main page.
    const first = kept[0]!;
    const draft: Draft = { tab: mainEntry(mainRel), storedIndex: -1 };
    first.drafts.unshift(draft);
    first.active ??= draft;
    for (const p of kept.slice(1)) p.active ??= p.drafts.at(-1) ?? null;
    if (!kept.includes(focused)) focused = first;
  }

  let n = 0;
  const built: PagePane[] = [];
  let focusedPane = "";
  for (const p of kept) {
    const id = `pane-${n++}`;
    if (p === focused) focusedPane = id;
    const tabs = p.drafts.map((d) => ({ ...d.tab, id: `tab-${n++}` }));
    const activeAt = p.active ? p.drafts.indexOf(p.active) : -1;
    // Every kept pane has a draft.
    built.push({ id, tabs, activeId: tabs[activeAt]?.id ?? tabs[tabs.length - 1]!.id });
  }
  return { panes: built, focusedPane, closed: [], anchor: null, seq: n };
}
