// The feed inbox on window.__vantle_e2e for end-to-end runs and benchmarks (automation
// only): the store's actions and state, the OPML files, and the parser and repository reads
// with the listing's statement.
import { registerE2e } from "@/lib/shell";
import { feedRepository, type ListItemsOptions } from "./feed-repository";
import { feedStore } from "./feed-store";
import { exportSubscriptions, importSubscriptions } from "./opml-files";
import { parseFeed } from "./parse-feed";
import { setRoutingInstance } from "./routing";

export function registerFeedsE2e(): void {
  const store = () => feedStore.getState();
  registerE2e({
    feedState: () => {
      const { feeds, items, selectedFeedId, loading, unseenTodayCount } = store();
      return { feeds, items, selectedFeedId, loading, unseenTodayCount };
    },
    addFeed: (input: string) => store().addFeed(input),
    refreshFeeds: () => store().refreshNow(),
    loadFeeds: () => store().loadFeeds(),
    loadFeedItems: () => store().loadItems(),
    clearFeedItems: () => feedStore.setState({ items: [] }),
    saveFeedItem: (itemId: string) => store().save(itemId),
    exportSubscriptions,
    importSubscriptions,
    setRoutingInstance,
    parseFeed: (text: string, baseUrl?: string) => parseFeed(text, baseUrl),
    listFeedItems: (options: ListItemsOptions) => feedRepository.listItems(options),
    feedItemsQuery: (options: ListItemsOptions) => feedRepository.buildListItemsQuery(options),
  });
}
