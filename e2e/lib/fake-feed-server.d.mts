export interface FakeFeedRequest {
  method: string;
  path: string;
  userAgent: string;
  ifNoneMatch: string | null;
  ifModifiedSince: string | null;
  // Requests open when this one arrived, itself included.
  active: number;
}
export interface FakeFeedServer {
  url: string;
  requests: FakeFeedRequest[];
  maxActive(): number;
  setScenario(name: "default" | "nofeed"): void;
  setFiftyVersion(version: number): void;
  reset(): void;
  close(): Promise<void>;
}
export const FAKE_FEED_PORT: number;
export const FAKE_FEED_URL: string;
export const INBOX: { title: string; sentence: string };
export const QUIRKS: { longDescription: string; emojiDescription: string };
export const FEED_FIXTURES: Record<"quirks" | "atom" | "json" | "rdf" | "bomb" | "invalid", string>;
export function paragraphFeed(name: string): {
  title: string;
  entries: { title: string; text: string }[];
  xml: string;
};
export function largeFeed(count: number, bodyRepeat?: number): string;
export function startFakeFeedServer(options?: {
  port?: number;
  waitForPortMs?: number;
}): Promise<FakeFeedServer>;
