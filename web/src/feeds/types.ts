// The feed inbox's records: subscriptions, their stored entries, and what parsing, fetching
// and discovery hand back.

export type FeedItemStatus = "unseen" | "seen" | "saved" | "ignored" | "archived";

export interface FeedRecord {
  id: string;
  title: string;
  // As subscribed: a web address or a routing-service address ("rsshub://…").
  url: string;
  siteUrl: string | null;
  iconDataUrl: string | null;
  intervalMin: number;
  enabled: boolean;
  // The validators of the last full response, as the server sent them.
  etag: string | null;
  lastModified: string | null;
  lastFetchedAt: number | null;
  lastError: string | null;
  failCount: number;
  createdAt: number;
}

// One entry of a parsed feed, in the shape every format is brought to.
export interface NormalisedItem {
  guid: string;
  title: string;
  link: string | null;
  summary: string | null;
  contentHtml: string | null;
  publishedAt: number | null;
}

// A stored entry.
export interface FeedItem extends NormalisedItem {
  id: string;
  feedId: string;
  fetchedAt: number;
  status: FeedItemStatus;
  savedBookId: string | null;
}

export interface ParsedFeed {
  title: string;
  siteUrl: string | null;
  items: NormalisedItem[];
}

export type FetchOutcome =
  | { outcome: "updated"; added: number }
  | { outcome: "notModified"; added: 0 }
  | { outcome: "failed"; added: 0; error: string };

export interface DiscoveredFeed {
  feedUrl: string;
  iconUrl?: string;
}

// A subscription to add, from an OPML file or the built-in catalogue.
export interface SubscriptionEntry {
  title: string;
  url: string;
  siteUrl?: string;
}
