// The feed inbox's state. Subscriptions, fetching and the scheduler arrive with the feeds
// feature; until then there is nothing to load.
import { createStore } from "@/lib/store";

export interface FeedState {
  loading: boolean;
  selectedFeedId: string | null;
  unseenTodayCount: number;
  init(): Promise<void>;
  selectFeed(feedId: string | null): void;
}

export const feedStore = createStore<FeedState>((set) => ({
  loading: false,
  selectedFeedId: null,
  unseenTodayCount: 0,
  async init() {},
  selectFeed(feedId) {
    set({ selectedFeedId: feedId });
  },
}));
