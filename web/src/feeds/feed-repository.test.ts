// The two statement builders of the feed repository.
import { describe, expect, it } from "vitest";
import { buildListItemsQuery, buildUpdateFeedSql, type ListItemsOptions } from "./feed-repository";

describe("buildUpdateFeedSql", () => {
  it("assigns the known keys with values, in the patch's order", () => {
    const patch = { failCount: 2, enabled: false, bogus: 1, etag: null, lastError: undefined };
    expect(buildUpdateFeedSql("f1", patch as never)).toEqual({
      sql: "UPDATE feeds SET fail_count = ?, enabled = ?, etag = ? WHERE id = ?",
      params: [2, 0, null, "f1"],
    });
  });

  it("gives nothing to run without an assignment", () => {
    expect(buildUpdateFeedSql("f1", { title: undefined })).toBeNull();
  });
});

describe("buildListItemsQuery", () => {
  it.each<[ListItemsOptions, string, unknown[]]>([
    [
      {},
      "SELECT * FROM feed_items ORDER BY COALESCE(published_at, fetched_at) DESC, status, fetched_at, rowid",
      [],
    ],
    [
      { feedId: "f", statuses: ["unseen", "seen"], since: 5, limit: 500 },
      "SELECT * FROM feed_items WHERE feed_id = ? AND +status IN (?, ?) AND fetched_at >= ? ORDER BY COALESCE(published_at, fetched_at) DESC, status, fetched_at, rowid LIMIT ?",
      ["f", "unseen", "seen", 5, 500],
    ],
  ])("%j", (options, sql, params) => {
    expect(buildListItemsQuery(options)).toEqual({ sql, params });
  });
});
