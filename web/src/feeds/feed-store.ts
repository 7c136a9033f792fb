// The feed inbox's state: subscriptions, the inbox entries, the selected feed and today's
// unseen count, with the actions behind the inbox views. The first init starts the page's
// one background scheduler.
import { errorText } from "@/lib/error-text";
import { isDesktopApp } from "@/lib/shell";
import { createStore } from "@/lib/store";
import { logFailure } from "@/lib/log-failure";
import { discoverFeed, fetchFeedIcon } from "./discover";
import { fetchFeedText } from "./feed-http";
import { feedRepository, type FeedPatch } from "./feed-repository";
import { fetchFeed } from "./fetch-feed";
import { parseFeed } from "./parse-feed";
import { isRoute, resolveFeedUrl, ROUTE_SCHEME } from "./routing";
import { fetchFullText, itemLink, saveItemToLibrary } from "./save-item";
import { createFeedScheduler, type FeedScheduler } from "./scheduler";
import type {
  FeedItem,
  FeedItemStatus,
  FeedRecord,
  FetchOutcome,
  SubscriptionEntry,
} from "./types";

// The statuses the inbox lists, and how many entries it holds at most.
const INBOX_STATUSES: FeedItemStatus[] = ["unseen", "seen", "saved", "ignored"];
const INBOX_LIMIT = 500;

const NO_FEED_FOUND =
  "这个网站没有公开订阅源（RSS/Atom）。可以直接粘贴 feed 地址、rsshub:// 路由或第三方镜像地址";

export interface FeedState {
  feeds: FeedRecord[];
  items: FeedItem[];
  selectedFeedId: string | null;
  loading: boolean;
  unseenTodayCount: number;

  init(): Promise<void>;
  loadFeeds(): Promise<void>;
  loadItems(): Promise<void>;
  selectFeed(feedId: string | null): void;
  markSeen(itemId: string): Promise<void>;
  markAllSeen(): Promise<void>;
  markFeedSeen(feedId: string): Promise<void>;
  ignore(itemId: string): Promise<void>;
  save(itemId: string): Promise<string>;
  ensureContent(itemId: string): Promise<void>;
  refreshUnseenToday(): Promise<void>;
  refreshNow(): Promise<void>;
  addFeed(input: string): Promise<FeedRecord>;
  updateFeed(feedId: string, patch: FeedPatch): Promise<void>;
  deleteFeed(feedId: string): Promise<void>;
  importFeeds(entries: SubscriptionEntry[]): Promise<number>;
  followDirectoryFeeds(entries: SubscriptionEntry[]): Promise<number>;
}

// One per page: created by the first init, never replaced.
let scheduler: FeedScheduler | null = null;
// The full-text fetch running for each entry.
const contentFetches = new Map<string, Promise<void>>();

function localMidnight(): number {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

function withStatus(items: FeedItem[], ids: Set<string>, status: FeedItemStatus): FeedItem[] {
  return items.map((i) => (ids.has(i.id) ? { ...i, status } : i));
}

// The fresh listing with each entry whose values are unchanged kept as its old object, and
// the old list itself when nothing changed, so the views draw again only what a reload changed.
function keepUnchanged(previous: FeedItem[], fresh: FeedItem[]): FeedItem[] {
  if (previous.length === 0) return fresh;
  const byId = new Map(previous.map((i) => [i.id, i]));
  let same = previous.length === fresh.length;
  const items = fresh.map((item, n) => {
    const old = byId.get(item.id);
    const kept = old && sameValues(old, item) ? old : item;
    if (kept !== previous[n]) same = false;
    return kept;
  });
  return same ? previous : items;
}

function sameValues(a: FeedItem, b: FeedItem): boolean {
  for (const key of Object.keys(b) as (keyof FeedItem)[]) if (a[key] !== b[key]) return false;
  return true;
}

function hostName(address: string): string {
  try {
    return new URL(address).hostname;
  } catch {
    return address;
  }
}

export const feedStore = createStore<FeedState>((set, get) => {
  const reloadAll = () =>
    Promise.all([get().loadFeeds(), get().loadItems(), get().refreshUnseenToday()]);

  // The scheduler's fetch step: the feed's time noted in memory, and the lists reloaded when
  // something changed that the views show.
  const scheduledFetch = async (feed: FeedRecord): Promise<FetchOutcome> => {
    const outcome = await fetchFeed(feed);
    const at = Date.now();
    set((s) => ({
      feeds: s.feeds.map((f) => (f.id === feed.id ? { ...f, lastFetchedAt: at } : f)),
    }));
    if (outcome.added > 0 || outcome.outcome === "failed") await reloadAll();
    return outcome;
  };

  return {
    feeds: [],
    items: [],
    selectedFeedId: null,
    loading: false,
    unseenTodayCount: 0,

    async init() {
      set({ loading: true });
      try {
        await reloadAll();
      } finally {
        set({ loading: false });
      }
      // Nothing can be fetched or stored in a plain browser.
      if (scheduler || !isDesktopApp()) return;
      scheduler = createFeedScheduler({ repo: feedRepository, fetchFeed: scheduledFetch });
      scheduler.start();
    },

    async loadFeeds() {
      set({ feeds: await feedRepository.listFeeds() });
    },

    async loadItems() {
      const fresh = await feedRepository.listItems({
        statuses: INBOX_STATUSES,
        limit: INBOX_LIMIT,
      });
      set((s) => ({ items: keepUnchanged(s.items, fresh) }));
    },

    selectFeed(feedId) {
      set({ selectedFeedId: feedId });
    },

    async markSeen(itemId) {
      const item = get().items.find((i) => i.id === itemId);
      if (!item || item.status !== "unseen") return;
      await feedRepository.setItemStatus(itemId, "seen");
      set((s) => ({ items: withStatus(s.items, new Set([itemId]), "seen") }));
      await get().refreshUnseenToday();
    },

    async markAllSeen() {
      const { selectedFeedId, items } = get();
      const unseen = items.filter(
        (i) => i.status === "unseen" && (selectedFeedId === null || i.feedId === selectedFeedId),
      );
      if (unseen.length === 0) return;
      for (const item of unseen) await feedRepository.setItemStatus(item.id, "seen");
      const ids = new Set(unseen.map((i) => i.id));
      set((s) => ({ items: withStatus(s.items, ids, "seen") }));
      await get().refreshUnseenToday();
    },

    async markFeedSeen(feedId) {
      const unseen = get().items.filter((i) => i.feedId === feedId && i.status === "unseen");
      if (unseen.length === 0) return;
      await feedRepository.markFeedSeen(feedId);
      const ids = new Set(unseen.map((i) => i.id));
      set((s) => ({ items: withStatus(s.items, ids, "seen") }));
      await get().refreshUnseenToday();
    },

    async ignore(itemId) {
      await feedRepository.setItemStatus(itemId, "ignored");
      set((s) => ({ items: withStatus(s.items, new Set([itemId]), "ignored") }));
      await get().refreshUnseenToday();
    },

    // The views keep their save buttons disabled while a save runs.
    async save(itemId) {
      const item = get().items.find((i) => i.id === itemId);
      if (!item) throw new Error("这条内容已不在收件箱里");
      const feed = get().feeds.find((f) => f.id === item.feedId);
      if (!feed) throw new Error("这条内容的订阅源已被删除");
      if (item.status === "saved" && item.savedBookId) return item.savedBookId;
      const { bookId } = await saveItemToLibrary(item, feed);
      await feedRepository.markSaved(itemId, bookId);
      set((s) => ({
        items: s.items.map((i) =>
          i.id === itemId ? { ...i, status: "saved", savedBookId: bookId } : i,
        ),
      }));
      await get().refreshUnseenToday();
      return bookId;
    },

    ensureContent(itemId) {
      const running = contentFetches.get(itemId);
      if (running) return running;
      const item = get().items.find((i) => i.id === itemId);
      const link = item ? itemLink(item) : null;
      if (!item || item.contentHtml || !link) return Promise.resolve();
      const job = (async () => {
        try {
          const text = await fetchFullText(link);
          if (!text) return;
          await feedRepository.updateItemContent(itemId, text);
          set((s) => ({
            items: s.items.map((i) => (i.id === itemId ? { ...i, contentHtml: text } : i)),
          }));
        } catch {
          // the entry stays without a body
        } finally {
          contentFetches.delete(itemId);
        }
      })();
      contentFetches.set(itemId, job);
      return job;
    },

    async refreshUnseenToday() {
      set({ unseenTodayCount: await feedRepository.countUnseenSince(localMidnight()) });
    },

    async refreshNow() {
      if (!scheduler) return;
      set({ loading: true });
      try {
        await scheduler.runOnce();
      } finally {
        set({ loading: false });
      }
    },

    async addFeed(input) {
      let feedUrl = input;
      let iconUrl: string | undefined;
      const route = isRoute(input);
      if (!route) {
        const found = await discoverFeed(input);
        if (!found) throw new Error(NO_FEED_FOUND);
        feedUrl = found.feedUrl;
        iconUrl = found.iconUrl;
      }
      const requestUrl = resolveFeedUrl(feedUrl);
      let title = route ? feedUrl.slice(ROUTE_SCHEME.length) : hostName(feedUrl);
      let siteUrl: string | null = null;
      try {
        const answer = await fetchFeedText(requestUrl);
        const parsed = parseFeed(answer.text, answer.base);
        title = parsed.title;
        siteUrl = parsed.siteUrl;
      } catch (e) {
        // Only a route has nothing else to go on; a plain feed keeps its provisional title.
        if (route) throw new Error(`这个 RSSHub 路由拉不动：${errorText(e)}`, { cause: e });
      }

      const feed = await feedRepository.insertFeed({ title, url: feedUrl, siteUrl });
      await get().loadFeeds();
      fetchFeedIcon(iconUrl, siteUrl ?? requestUrl)
        .then((icon) => (icon ? get().updateFeed(feed.id, { iconDataUrl: icon }) : undefined))
        .catch(logFailure("[feeds]", "fetching or storing the icon of " + feedUrl));
      await fetchFeed(feed);
      await reloadAll();
      return get().feeds.find((f) => f.id === feed.id) ?? feed;
    },

    async updateFeed(feedId, patch) {
      await feedRepository.updateFeed(feedId, patch);
      set((s) => ({ feeds: s.feeds.map((f) => (f.id === feedId ? { ...f, ...patch } : f)) }));
    },

    async deleteFeed(feedId) {
      await feedRepository.deleteFeed(feedId);
      if (get().selectedFeedId === feedId) set({ selectedFeedId: null });
      await reloadAll();
    },

    async importFeeds(entries) {
      const known = new Set(get().feeds.map((f) => f.url));
      let added = 0;
      for (const entry of entries) {
        if (known.has(entry.url)) continue;
        known.add(entry.url);
        try {
          await feedRepository.insertFeed({
            title: entry.title,
            url: entry.url,
            siteUrl: entry.siteUrl ?? null,
          });
          added++;
        } catch {
          // one bad entry does not stop the list
        }
      }
      await get().loadFeeds();
      if (added > 0) await scheduler?.runOnce();
      await Promise.all([get().loadItems(), get().refreshUnseenToday()]);
      return added;
    },

    followDirectoryFeeds(entries) {
      return get().importFeeds(entries.map((e) => ({ title: e.title, url: e.url })));
    },
  };
});

// The entries the inbox shows: the selected feed's, or all.
export function itemsOfSelection(state: Pick<FeedState, "items" | "selectedFeedId">): FeedItem[] {
  const { items, selectedFeedId } = state;
  return selectedFeedId === null ? items : items.filter((i) => i.feedId === selectedFeedId);
}

// The feeds with at least one loaded unseen entry.
export function feedsWithUnseen(state: Pick<FeedState, "items">): Set<string> {
  return new Set(state.items.filter((i) => i.status === "unseen").map((i) => i.feedId));
}
