// A subscription record for suites that need one without a database.
import type { FeedRecord } from "@/feeds/types";

export function feedRecord(fields: Pick<FeedRecord, "url"> & Partial<FeedRecord>): FeedRecord {
  return {
    id: fields.url,
    title: fields.url,
    siteUrl: null,
    iconDataUrl: null,
    intervalMin: 60,
    enabled: true,
    etag: null,
    lastModified: null,
    lastFetchedAt: null,
    lastError: null,
    failCount: 0,
    createdAt: 0,
    ...fields,
  };
}
