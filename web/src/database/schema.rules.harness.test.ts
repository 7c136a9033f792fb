// What the version 104 schema enforces: cascades, uniqueness and the CHECK rules, on one
// freshly migrated database (each case uses ids of its own).
import { beforeAll, describe, expect, test } from "vitest";
import type { Database } from "@/lib/shell";
import { runMigrations } from "./migrate";
import { MIGRATING_TEST_TIMEOUT_MS, freshDatabase, insertRows } from "./testing/fixtures";

let db: Database;

beforeAll(async () => {
  db = await freshDatabase();
  await runMigrations(db);
}, MIGRATING_TEST_TIMEOUT_MS);

const count = async (sql: string, values: unknown[] = []) => {
  const [row] = await db.select<{ n: number }>(`SELECT count(*) AS n FROM ${sql}`, values);
  return row!.n;
};
const book = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  file_path: `/b/${id}`,
  title: id,
  created_at: 1,
  ...extra,
});
const refused = (promise: Promise<unknown>, reason: RegExp) =>
  expect(promise).rejects.toThrow(reason);

describe("the library tables", () => {
  test("deleting a book removes its rows in the ten dependent tables and nothing else", async () => {
    await insertRows(db, "books", [book("del")]);
    await insertRows(db, "reading_progress", [{ book_id: "del" }]);
    await insertRows(db, "translations", [
      { id: "tr", book_id: "del", source_text: "a", target_text: "b", created_at: 1 },
    ]);
    await insertRows(db, "content_raw", [{ book_id: "del", raw_text: "text" }]);
    await insertRows(db, "chapter_read_status", [
      { book_id: "del", chapter_href: "c", last_active_at: 1 },
    ]);
    await insertRows(db, "transcript_segments", [
      { book_id: "del", idx: 0, start_ms: 0, end_ms: 1, text: "t" },
    ]);
    await insertRows(db, "chapter_chunks", [
      { id: "cc", book_id: "del", chapter_href: "c", created_at: 1, updated_at: 1 },
    ]);
    await insertRows(db, "paragraph_chunks", [
      { id: "pc", book_id: "del", chapter_chunk_id: "cc", text: "t" },
    ]);
    await insertRows(db, "sentences", [
      {
        id: "se",
        book_id: "del",
        chapter_href: "c",
        ordinal: 0,
        text: "t",
        cfi_range: "r",
        created_at: 1,
        chunk_id: "pc",
      },
    ]);
    await insertRows(db, "chunk_embeddings", [
      { chunk_id: "pc", book_id: "del", embedding: "x", dim: 1, model: "m", created_at: 1 },
    ]);
    await insertRows(db, "mm_book_status", [{ book_id: "del", created_at: 1, updated_at: 1 }]);
    await insertRows(db, "chunk_fts", [{ tokens: "t", chunk_id: "pc", book_id: "del" }]);
    await insertRows(db, "settings", [{ key: "transcript_pos:del", value: "10" }]);
    await insertRows(db, "feeds", [
      { id: "fd", title: "F", url: "https://f.example/rss", created_at: 1 },
    ]);
    await insertRows(db, "feed_items", [
      { id: "fi", feed_id: "fd", guid: "g", title: "t", fetched_at: 1, saved_book_id: "del" },
    ]);

    await db.execute("DELETE FROM books WHERE id = ?", ["del"]);

    const dependents = [
      "reading_progress",
      "translations",
      "content_raw",
      "chapter_read_status",
      "transcript_segments",
      "chapter_chunks",
      "paragraph_chunks",
      "sentences",
      "chunk_embeddings",
      "mm_book_status",
    ];
    for (const table of dependents)
      expect(await count(`${table} WHERE book_id = 'del'`), table).toBe(0);
    expect(await count("chunk_fts WHERE book_id = 'del'")).toBe(1);
    expect(await count("settings WHERE key = 'transcript_pos:del'")).toBe(1);
    expect(await count("feed_items WHERE saved_book_id = 'del'")).toBe(1);
  });

  test("a topic that books still reference cannot be deleted until they let go of it", async () => {
    await insertRows(db, "topics", [{ id: "tp", name: "Memory", created_at: 1, updated_at: 1 }]);
    await insertRows(db, "books", [book("tb", { topic_id: "tp" })]);
    await refused(
      db.execute("DELETE FROM topics WHERE id = 'tp'"),
      /FOREIGN KEY constraint failed/,
    );
    await db.execute("UPDATE books SET topic_id = NULL WHERE id = 'tb'");
    await db.execute("DELETE FROM topics WHERE id = 'tp'");
  });

  test("file paths, feed addresses and a feed's entry ids are unique; a feed takes its entries along", async () => {
    await insertRows(db, "books", [book("u1", { file_path: "/same" })]);
    await refused(
      insertRows(db, "books", [book("u2", { file_path: "/same" })]),
      /UNIQUE constraint failed: books.file_path/,
    );
    const feed = (id: string, url: string) => ({ id, title: id, url, created_at: 1 });
    await insertRows(db, "feeds", [
      feed("f1", "https://a.example/feed"),
      feed("f2", "https://b.example/feed"),
    ]);
    await refused(
      insertRows(db, "feeds", [feed("f3", "https://a.example/feed")]),
      /UNIQUE constraint failed: feeds.url/,
    );
    const item = (id: string, feed_id: string) => ({
      id,
      feed_id,
      guid: "same-guid",
      title: "t",
      fetched_at: 1,
    });
    await insertRows(db, "feed_items", [item("i1", "f1"), item("i2", "f2")]);
    await refused(
      insertRows(db, "feed_items", [item("i3", "f1")]),
      /UNIQUE constraint failed: feed_items.feed_id, feed_items.guid/,
    );
    await db.execute("DELETE FROM feeds WHERE id = 'f1'");
    expect(await count("feed_items WHERE feed_id = 'f1'")).toBe(0);
  });

  test("reading-index rows must name their chapter and paragraph rows", async () => {
    await insertRows(db, "books", [book("ri")]);
    await refused(
      insertRows(db, "paragraph_chunks", [
        { id: "p?", book_id: "ri", chapter_chunk_id: "nowhere", text: "t" },
      ]),
      /FOREIGN KEY/,
    );
    await refused(
      insertRows(db, "chunk_embeddings", [
        { chunk_id: "nowhere", book_id: "ri", embedding: "x", dim: 1, model: "m", created_at: 1 },
      ]),
      /FOREIGN KEY/,
    );
    await insertRows(db, "mm_book_status", [
      { book_id: "ri", created_at: 1, updated_at: 1, embedding_status: null },
    ]);
    expect(
      await db.select("SELECT embedding_status FROM mm_book_status WHERE book_id = 'ri'"),
    ).toEqual([{ embedding_status: null }]);
  });
});

describe("the canvas, project and outline tables", () => {
  const anchored: [string, Record<string, unknown>][] = [
    ["canvas_clusters", {}],
    ["canvas_nodes", { label: "l" }],
    ["canvas_edges", { source_node_id: "a", target_node_id: "b" }],
    ["canvas_islands", {}],
    [
      "canvas_merge_suggestions",
      { existing_node_id: "a", new_node_id: "b", verdict: "v", action: "merge" },
    ],
  ];

  test.each(anchored)("%s rows belong to exactly one book or project", async (table, required) => {
    const row = (id: string, anchor: Record<string, unknown>) => ({
      id,
      created_at: 1,
      ...required,
      ...anchor,
    });
    await refused(
      insertRows(db, table, [row(`${table}-both`, { book_id: "b", project_id: "p" })]),
      /CHECK constraint failed/,
    );
    await refused(insertRows(db, table, [row(`${table}-none`, {})]), /CHECK constraint failed/);
    await insertRows(db, table, [
      row(`${table}-book`, { book_id: "b" }),
      row(`${table}-project`, { project_id: "p" }),
    ]);
  });

  test("deleting a cluster deletes its nodes and its embedding, not its edges, layout, materials or merged sources", async () => {
    await insertRows(db, "canvas_clusters", [{ id: "cx", book_id: "b", created_at: 1 }]);
    await insertRows(db, "canvas_nodes", [
      { id: "nx", book_id: "b", cluster_id: "cx", label: "l", created_at: 1 },
    ]);
    await insertRows(db, "cluster_embeddings", [
      { cluster_id: "cx", embedding: "x", dim: 1, model: "m", created_at: 1 },
    ]);
    await insertRows(db, "canvas_edges", [
      {
        id: "ex",
        book_id: "b",
        source_node_id: "cx",
        target_node_id: "nx",
        source_kind: "cluster",
        created_at: 1,
      },
    ]);
    await insertRows(db, "canvas_layout", [
      { scope_kind: "book", scope_id: "b", target_kind: "cluster", target_id: "cx", x: 1, y: 2 },
    ]);
    await insertRows(db, "canvas_materials", [
      { id: "mx", cluster_id: "cx", content: "c", created_at: 1 },
    ]);
    await insertRows(db, "cluster_merged_sources", [
      { cluster_id: "cx", message_id: "m", created_at: 1 },
    ]);
    await db.execute("DELETE FROM canvas_clusters WHERE id = 'cx'");
    expect([
      await count("canvas_nodes WHERE id = 'nx'"),
      await count("cluster_embeddings WHERE cluster_id = 'cx'"),
    ]).toEqual([0, 0]);
    expect([
      await count("canvas_edges WHERE id = 'ex'"),
      await count("canvas_layout WHERE target_id = 'cx'"),
      await count("canvas_materials WHERE id = 'mx'"),
      await count("cluster_merged_sources WHERE cluster_id = 'cx'"),
    ]).toEqual([1, 1, 1, 1]);
  });

  test("deleting an outline node deletes its subtree and every link touching it", async () => {
    const onode = (id: string, parent_id: string | null) => ({
      id,
      topic_id: "t",
      parent_id,
      kind: "claim",
      created_at: 1,
      updated_at: 1,
    });
    await insertRows(db, "outline_nodes", [
      onode("root", null),
      onode("kid", "root"),
      onode("grandkid", "kid"),
      onode("other", null),
    ]);
    const link = (id: string, a: string, b: string) => ({
      id,
      topic_id: "t",
      a_node_id: a,
      b_node_id: b,
      kind: "supports",
      created_at: 1,
    });
    await insertRows(db, "outline_links", [
      link("l1", "grandkid", "other"),
      link("l2", "other", "kid"),
      link("l3", "other", "other"),
    ]);
    await refused(
      insertRows(db, "outline_links", [link("l4", "other", "other")]),
      /UNIQUE constraint failed/,
    );
    await db.execute("DELETE FROM outline_nodes WHERE id = 'root'");
    expect(await db.select("SELECT id FROM outline_nodes ORDER BY id")).toEqual([{ id: "other" }]);
    expect(await db.select("SELECT id FROM outline_links")).toEqual([{ id: "l3" }]);
  });

  test("a topic has at most one live project", async () => {
    const project = (id: string, extra: Record<string, unknown> = {}) => ({
      id,
      name: id,
      source_topic_id: "topic-1",
      created_at: 1,
      updated_at: 1,
      ...extra,
    });
    await insertRows(db, "projects", [project("old", { is_deleted: 1 }), project("live")]);
    await refused(insertRows(db, "projects", [project("second")]), /UNIQUE constraint failed/);
    await insertRows(db, "projects", [
      project("no-topic", { source_topic_id: null }),
      project("no-topic-2", { source_topic_id: null }),
    ]);
  });

  test("presentation bindings follow the rules of their entity type", async () => {
    const binding = (
      entity_type: string,
      entity_id: string,
      extra: Record<string, unknown> = {},
    ) => ({
      topic_id: "t",
      entity_type,
      entity_id,
      outline_node_ids_json: '["o1"]',
      last_outline_version: 1,
      created_at: 1,
      updated_at: 1,
      ...extra,
    });
    const block = { parent_entity_id: "card-1", plan_block_key: "intro", content_mode: "auto" };
    await insertRows(db, "canvas_presentation_bindings", [
      binding("region", "region-1"),
      binding("card", "card-1", { parent_entity_id: "region-1" }),
      binding("block", "block-1", { ...block, outline_node_ids_json: "[]" }),
      binding("block", "block-2", { ...block, parent_entity_id: "card-2" }),
    ]);
    const broken: Record<string, unknown>[] = [
      binding("region", "r-parent", { parent_entity_id: "x" }),
      binding("region", "r-two", { outline_node_ids_json: '["a", "b"]' }),
      binding("card", "c-orphan"),
      binding("card", "c-key", { parent_entity_id: "r", plan_block_key: "k" }),
      binding("block", "b-mode", { ...block, plan_block_key: "other", content_mode: null }),
      binding("block", "b-bad-mode", { ...block, plan_block_key: "other", content_mode: "manual" }),
      binding("widget", "w"),
      binding("block", "b-object", {
        ...block,
        plan_block_key: "other",
        outline_node_ids_json: "{}",
      }),
      binding("block", "b-text", {
        ...block,
        plan_block_key: "other",
        outline_node_ids_json: "not json",
      }),
      binding("region", "r-version", { last_outline_version: 0 }),
    ];
    for (const row of broken)
      await refused(
        insertRows(db, "canvas_presentation_bindings", [row]),
        /CHECK constraint failed/,
      );
    await refused(
      insertRows(db, "canvas_presentation_bindings", [binding("block", "block-3", block)]),
      /UNIQUE constraint failed/,
    );
  });

  test("aspects, presets and drafts accept only their listed values and valid JSON", async () => {
    const aspect = (entity_type: string, aspect: string, extra: Record<string, unknown> = {}) => ({
      entity_type,
      entity_id: `e-${entity_type}-${aspect}`,
      aspect,
      updated_at: 1,
      ...extra,
    });
    await insertRows(db, "canvas_presentation_aspects", [
      aspect("canvas", "style"),
      aspect("block", "lifecycle", { last_ai_value_json: "[1]" }),
    ]);
    for (const row of [
      aspect("page", "title"),
      aspect("card", "colour"),
      aspect("card", "title", { locked: 2 }),
      aspect("card", "layout", { last_ai_value_json: "{" }),
    ]) {
      await refused(
        insertRows(db, "canvas_presentation_aspects", [row]),
        /CHECK constraint failed/,
      );
    }
    const preset = (version: number, extra: Record<string, unknown> = {}) => ({
      id: "preset",
      version,
      name: "P",
      created_at: 1,
      ...extra,
    });
    await insertRows(db, "canvas_style_presets", [
      preset(1),
      preset(2, { origin: "builtin", status: "retired" }),
    ]);
    for (const row of [
      preset(0),
      preset(3, { tokens_json: "[]" }),
      preset(4, { origin: "ai" }),
      preset(5, { status: "draft" }),
    ]) {
      await refused(insertRows(db, "canvas_style_presets", [row]), /CHECK constraint failed/);
    }
    const draft = (draft_id: string, extra: Record<string, unknown> = {}) => ({
      draft_id,
      asset_kind: "template",
      asset_id: "a",
      payload_json: "{}",
      content_hash: "h",
      status: "draft",
      created_at: 1,
      updated_at: 1,
      ...extra,
    });
    await insertRows(db, "canvas_asset_drafts", [draft("d1", { validation_json: "{}" })]);
    for (const row of [
      draft("d2", { asset_kind: "module" }),
      draft("d3", { payload_json: "" }),
      draft("d4", { status: "done" }),
      draft("d5", { validation_json: "x" }),
    ]) {
      await refused(insertRows(db, "canvas_asset_drafts", [row]), /CHECK constraint failed/);
    }
  });
});
