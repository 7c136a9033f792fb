import { describe, expect, it } from "vitest";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { freshPageLoad } from "../../../test/harness";

async function pageLoad() {
  await freshPageLoad();
  return {
    records: await import("./page-records"),
    hash: (await import("./content-hash")).contentHash,
    db: await (await import("@/database")).getDatabase(),
  };
}

describe("page records", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  it("labels a page first seen as an outside edit, and both once the application saved it", async () => {
    const { records, db, hash } = await pageLoad();
    const { syncEditAttribution, recordAppEdit, attributionLabel } = records;
    const first = await syncEditAttribution("/kb", [{ rel: "concepts/a.md", content: "A\n" }]);
    expect(attributionLabel(first.get("concepts/a.md"))).toBe("AI 编辑");
    // The same text again changes nothing.
    await syncEditAttribution("/kb", [{ rel: "concepts/a.md", content: "A\n" }]);

    await recordAppEdit("/kb", "concepts/a.md", "B\n");
    const [row] = await db.select("SELECT * FROM wiki_page_state WHERE rel = ?", ["concepts/a.md"]);
    expect(row).toMatchObject({
      edited_by_user: 1,
      edited_by_ai: 1,
      last_seen_hash: await hash("B\n"),
    });
    const after = await syncEditAttribution("/kb", [{ rel: "concepts/a.md", content: "B\n" }]);
    expect(attributionLabel(after.get("concepts/a.md"))).toBe("你与 AI 都编辑过");

    await recordAppEdit("/kb", "concepts/mine.md", "M");
    const mine = await syncEditAttribution("/kb", [{ rel: "concepts/mine.md", content: "M" }]);
    expect(attributionLabel(mine.get("concepts/mine.md"))).toBe("你编辑过");
    // Another root is another folder.
    expect((await syncEditAttribution("/other", [])).size).toBe(0);
  });

  it("does not count the application's own write in flight as an outside edit", async () => {
    const { records } = await pageLoad();
    let release!: () => void;
    const written = records.writeAndRecord(
      "/kb",
      "concepts/a.md",
      "new",
      () => new Promise((r) => (release = r)),
    );
    const during = await records.syncEditAttribution("/kb", [
      { rel: "concepts/a.md", content: "new" },
    ]);
    expect(during.get("concepts/a.md")).toBeUndefined();
    release();
    await written;
    const after = await records.syncEditAttribution("/kb", [
      { rel: "concepts/a.md", content: "new" },
    ]);
    expect(records.attributionLabel(after.get("concepts/a.md"))).toBe("你编辑过");
  });

  it("stores review snapshots, and a page created again starts reviewed with its own text", async () => {
    const { records } = await pageLoad();
    await records.saveReviewSnapshot("/kb", "questions/q.md", "S", 1000);
    await records.markPageSeen("/kb", "concepts/c.md", "C");
    expect(await records.loadReviewState("/kb", "questions/q.md")).toEqual({
      rel: "questions/q.md",
      reviewSnapshot: "S",
      reviewedAt: 1000,
    });
    expect([...(await records.loadReviewStates("/kb")).keys()].sort()).toEqual([
      "concepts/c.md",
      "questions/q.md",
    ]);
    await records.recordAppEdit("/kb", "questions/q.md", "T");
    expect((await records.loadReviewState("/kb", "questions/q.md"))?.reviewSnapshot).toBe("S");
    await records.recordAppEdit("/kb", "questions/q.md", "N", { created: true });
    const created = await records.loadReviewState("/kb", "questions/q.md");
    expect(created?.reviewSnapshot).toBe("N");
    expect(created?.reviewedAt).toBeGreaterThan(1000);
    expect(await records.loadReviewState("/kb", "questions/none.md")).toBeNull();
  });
});
