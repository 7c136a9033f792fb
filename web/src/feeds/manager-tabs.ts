// The subscription manager's tabs: the user's own imports and one per catalogue category,
// what a search matches in each, and which tab to show when the search empties the one shown.
import { CATALOGUE_URLS, FEED_CATALOGUE, type CatalogueEntry } from "./catalogue";
import type { FeedRecord } from "./types";

export const MY_IMPORTS = "mine";

const has = (text: string, query: string) => text.toLowerCase().includes(query);

export function entryMatches(entry: CatalogueEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  return !q || has(entry.title, q) || has(entry.desc, q) || has(entry.url, q);
}

export function feedMatches(feed: FeedRecord, query: string): boolean {
  const q = query.trim().toLowerCase();
  return !q || has(feed.title, q) || has(feed.url, q);
}

// The subscriptions whose address is in no catalogue category.
export function ownImports(feeds: FeedRecord[]): FeedRecord[] {
  return feeds.filter((f) => !CATALOGUE_URLS.has(f.url));
}

export interface ManagerTab {
  id: string;
  title: string;
  // What the tab shows under the current search.
  hits: number;
}

export function managerTabs(feeds: FeedRecord[], query: string): ManagerTab[] {
  return [
    {
      id: MY_IMPORTS,
      title: "我的导入",
      hits: ownImports(feeds).filter((f) => feedMatches(f, query)).length,
    },
    ...FEED_CATALOGUE.categories.map((c) => ({
      id: c.id,
      title: c.title,
      hits: c.feeds.filter((e) => entryMatches(e, query)).length,
    })),
  ];
}

// A search that leaves the active tab empty moves to "我的导入" when it has matches, else to
// the first category that has; with no match anywhere the tab stays.
export function tabForSearch(active: string, feeds: FeedRecord[], query: string): string {
  if (!query.trim()) return active;
  const tabs = managerTabs(feeds, query);
  if ((tabs.find((t) => t.id === active)?.hits ?? 0) > 0) return active;
  return tabs.find((t) => t.hits > 0)?.id ?? active;
}
