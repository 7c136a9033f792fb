import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WikiEntry } from "./wiki-folder";

// The folder, as the native commands would answer, and the page-state records.
const folder = vi.hoisted(() => ({
  files: {} as Record<string, Record<string, string>>,
  listings: [] as string[],
  reads: [] as string[],
  gate: null as Promise<void> | null,
}));

vi.mock("./wiki-folder", () => ({
  listWikiTree: async (root: string): Promise<WikiEntry[]> => {
    folder.listings.push(root);
    if (folder.gate) await folder.gate;
    const files = folder.files[root];
    if (!files) throw new Error("no such folder");
    return Object.keys(files).map((relPath) => ({
      relPath,
      name: relPath,
      isDir: false,
      mtimeMs: null,
    }));
  },
  readWikiFile: async (root: string, rel: string) => {
    folder.reads.push(rel);
    const text = folder.files[root]?.[rel];
    if (text === undefined) throw new Error("missing");
    return text;
  },
  readWikiFiles: async (root: string, rels: string[]) =>
    rels.map((rel) => {
      folder.reads.push(rel);
      return folder.files[root]?.[rel] ?? null;
    }),
}));

vi.mock("./review/page-records", () => ({
  syncEditAttribution: async (_root: string, pages: { rel: string }[]) =>
    new Map(pages.map((p) => [p.rel, { user: false, ai: true }])),
  loadReviewStates: async () =>
    new Map([["concepts/c.md", { rel: "concepts/c.md", reviewSnapshot: "old", reviewedAt: 1 }]]),
  loadReviewState: async (_root: string, rel: string) =>
    rel === "concepts/c.md" ? { rel, reviewSnapshot: "old", reviewedAt: 1 } : null,
}));

const { wikiIndexStore, INDEX_UPDATE_DELAY_MS } = await import("./wiki-index-store");
const { wikiTreeStore } = await import("./wiki-tree-store");

const store = () => wikiIndexStore.getState();
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(async () => {
  vi.useFakeTimers();
  folder.files = {
    "/kb": { "concepts/c.md": "[[q]]", "questions/q.md": "", "sources/s.md": "" },
    "/other": { "entities/e.md": "" },
  };
  folder.gate = null;
  wikiTreeStore.setState({ root: "/kb" });
  await store().refresh();
  await settle();
  folder.listings = [];
  folder.reads = [];
});

afterEach(async () => {
  await vi.advanceTimersByTimeAsync(10 * INDEX_UPDATE_DELAY_MS);
  vi.useRealTimers();
});

describe("wikiIndexStore", () => {
  it("builds the index with attribution and review states of the reviewable pages", () => {
    expect([...store().index.byRel.keys()]).toEqual([
      "concepts/c.md",
      "questions/q.md",
      "sources/s.md",
    ]);
    expect(store().indexedRoot).toBe("/kb");
    expect(store().attribution.get("sources/s.md")).toEqual({ user: false, ai: true });
    expect(Object.fromEntries(store().reviewStates)).toEqual({
      "concepts/c.md": "dirty",
      "questions/q.md": "never",
    });
  });

  it("reads pages asked for within the delay once each, after the delay", async () => {
    folder.files["/kb"]!["concepts/c.md"] = "old";
    for (const rel of ["concepts/c.md", "questions/q.md", "concepts/c.md", "sources/s.md"])
      store().updatePageSoon(rel);
    await vi.advanceTimersByTimeAsync(INDEX_UPDATE_DELAY_MS - 1);
    expect(folder.reads).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(folder.reads).toEqual(["concepts/c.md", "questions/q.md", "sources/s.md"]);
    expect(folder.listings).toEqual([]);
    expect(store().index.byRel.get("questions/q.md")!.mtimeMs).not.toBeNull();
    expect(store().reviewStates.get("concepts/c.md")).toBe("clean");
  });

  it("turns page updates into one full refresh when one is asked for in between", async () => {
    store().updatePageSoon("concepts/c.md");
    store().refreshSoon();
    store().updatePageSoon("questions/q.md");
    await vi.advanceTimersByTimeAsync(INDEX_UPDATE_DELAY_MS);
    // One listing, and every page read once (the listing gives no times to reuse them by).
    expect(folder.listings).toEqual(["/kb"]);
    expect(folder.reads.sort()).toEqual(["concepts/c.md", "questions/q.md", "sources/s.md"]);
  });

  it("refreshes fully when a page cannot be read, and waits while a refresh runs", async () => {
    let open!: () => void;
    folder.gate = new Promise((r) => (open = r));
    void store().refresh();
    store().updatePageSoon("concepts/gone.md");
    await vi.advanceTimersByTimeAsync(INDEX_UPDATE_DELAY_MS);
    expect(folder.reads).toEqual([]);
    open();
    folder.gate = null;
    await vi.advanceTimersByTimeAsync(INDEX_UPDATE_DELAY_MS);
    expect(folder.reads).toContain("concepts/gone.md");
    await settle();
    expect(folder.listings).toEqual(["/kb", "/kb"]);
  });

  it("drops the result of a folder no longer chosen, and shows nothing of it meanwhile", async () => {
    let open!: () => void;
    folder.gate = new Promise((r) => (open = r));
    const old = store().refresh();
    wikiTreeStore.setState({ root: "/other" });
    const fresh = store().refresh();
    expect(store().index.byRel.size).toBe(0);
    expect(store().indexedRoot).toBeNull();
    open();
    await Promise.all([old, fresh]);
    expect([...store().index.byRel.keys()]).toEqual(["entities/e.md"]);
    expect(store().indexedRoot).toBe("/other");
  });

  it("shows a folder's topics in the index's order as they are read, the first time only", async () => {
    // Parsing that many pages gives the page its turn on timers.
    vi.useRealTimers();
    // More than one batch of reads, titles out of listing order, one title twice.
    const files: Record<string, string> = { "concepts/c.md": "" };
    for (let i = 0; i < 450; i++) files[`questions/问题${(i * 37) % 450}.md`] = "";
    files["questions/深/问题7.md"] = "";
    folder.files["/big"] = files;
    const seen: string[][] = [];
    let last = store().topicsSoFar;
    const unsubscribe = wikiIndexStore.subscribe(() => {
      if (store().topicsSoFar !== last) seen.push((last = store().topicsSoFar).map((p) => p.rel));
    });
    wikiTreeStore.setState({ root: "/big" });
    await store().refresh();
    vi.useFakeTimers();
    const final = store().index.byType.question.map((p) => p.rel);
    expect(final).toHaveLength(451);
    expect(store().topicsSoFar).toEqual([]);
    const shown = seen.filter((rels) => rels.length > 0);
    expect(shown.length).toBeGreaterThan(1);
    expect(shown.at(-1)).toEqual(final);
    for (const [k, rels] of shown.entries()) {
      expect(rels).toEqual(final.filter((rel) => rels.includes(rel)));
      if (k > 0) expect(rels.length).toBeGreaterThan(shown[k - 1]!.length);
    }

    seen.length = 0;
    await store().refresh();
    unsubscribe();
    expect(seen).toEqual([]);
  });

  it("reads the rest of a folder loaded the first time once no view holds it back", async () => {
    folder.files["/new"] = { "concepts/c.md": "", "questions/q.md": "", "sources/s.md": "" };
    const release = store().holdRest();
    const second = store().holdRest();
    wikiTreeStore.setState({ root: "/new" });
    const done = store().refresh();
    await vi.waitFor(() => expect(store().topicsRead).toBe(true));
    await settle();
    expect(folder.reads).toEqual(["questions/q.md"]);
    expect(store().topicsSoFar.map((p) => p.rel)).toEqual(["questions/q.md"]);
    release();
    release();
    await settle();
    expect(folder.reads).toEqual(["questions/q.md"]);
    second();
    await done;
    expect(folder.reads.sort()).toEqual(["concepts/c.md", "questions/q.md", "sources/s.md"]);
    expect(store().indexedRoot).toBe("/new");
    expect(store().topicsRead).toBe(false);

    // Nothing is drawn in a hidden window: the rest is read.
    folder.files["/hidden"] = { "concepts/c.md": "", "questions/q.md": "" };
    folder.reads = [];
    const hold = store().holdRest();
    const hidden = vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    wikiTreeStore.setState({ root: "/hidden" });
    await store().refresh();
    expect(folder.reads.sort()).toEqual(["concepts/c.md", "questions/q.md"]);
    hidden.mockRestore();
    hold();
  });

  it("keeps the last index when a refresh fails", async () => {
    delete folder.files["/kb"];
    await store().refresh();
    expect(store().error).toBe("知识库读取失败，已保留上次内容与地图位置");
    expect(store().index.byRel.size).toBe(3);
    expect(store().loading).toBe(false);
  });
});
