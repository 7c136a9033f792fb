// Each data step of the migration history, on a small database built by the migrations before
// it: rows are inserted in the shapes of that time, the step runs, and its effect is checked.
import { afterEach, describe, expect, test } from "vitest";
import type { Database } from "@/lib/shell";
import { runMigrations } from "./migrate";
import {
  MIGRATING_TEST_TIMEOUT_MS,
  freshDatabase,
  insertRows,
  migrationsThrough,
  tableNames,
  versionBefore,
} from "./testing/fixtures";

interface DataCase {
  version: number;
  behaviour: string;
  arrange: (db: Database) => Promise<void>;
  check: (db: Database) => Promise<void>;
}

const open: Database[] = [];
afterEach(async () => {
  for (const db of open.splice(0)) await db.close();
});

function book(id: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { id, file_path: `/books/${id}`, title: `Title ${id}`, created_at: 1, ...extra };
}

/** The first column of every row. */
async function column(db: Database, sql: string, values: unknown[] = []): Promise<unknown[]> {
  return (await db.select(sql, values)).map((r) => Object.values(r)[0]);
}

/** Asserts a value written by a data step as "now": whole seconds, in milliseconds. */
function expectNowMs(value: unknown, before: number): void {
  expect(typeof value).toBe("number");
  expect((value as number) % 1000).toBe(0);
  expect(value as number).toBeGreaterThanOrEqual(Math.floor(before / 1000) * 1000);
  expect(value as number).toBeLessThanOrEqual(Date.now());
}

async function foreignKeysOn(db: Database): Promise<number> {
  const [row] = await db.select<{ foreign_keys: number }>("PRAGMA foreign_keys");
  return row!.foreign_keys;
}

const cluster = (id: string, extra: Record<string, unknown>) => ({ id, created_at: 1, ...extra });
const node = (id: string, extra: Record<string, unknown>) => ({
  id,
  label: `node ${id}`,
  created_at: 1,
  ...extra,
});

let startedAt = 0;

const cases: DataCase[] = [
  {
    version: 4,
    behaviour: "removes the stored DeepSeek key and keeps the other settings",
    arrange: (db) =>
      insertRows(db, "settings", [
        { key: "deepseek_api_key", value: "sk-1" },
        { key: "theme", value: "dark" },
      ]),
    check: async (db) => expect(await column(db, "SELECT key FROM settings")).toEqual(["theme"]),
  },
  {
    version: 7,
    behaviour: "drops the mind-map tables with their rows",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "mind_map_nodes", [
        { id: "m1", book_id: "b1", label: "x", node_type: "root", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "mind_map_meta", [{ book_id: "b1", created_at: 1 }]);
      await insertRows(db, "mind_map_pending_batches", [
        {
          id: "p1",
          book_id: "b1",
          chapter_href: "c",
          text_content: "t",
          created_at: 1,
          updated_at: 1,
        },
      ]);
    },
    check: async (db) => {
      expect(await tableNames(db)).not.toContain("mind_map_nodes");
      expect(
        await column(
          db,
          "SELECT name FROM sqlite_master WHERE name LIKE '%mind_map%' OR name LIKE 'idx_mmn%' OR name LIKE 'idx_mmpb%'",
        ),
      ).toEqual([]);
    },
  },
  {
    version: 19,
    behaviour:
      "rebuilds canvas_edges without node foreign keys, keeping every edge as a node-to-node edge",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "canvas_clusters", [cluster("c1", { book_id: "b1" })]);
      await insertRows(db, "canvas_nodes", [
        node("n1", { book_id: "b1", cluster_id: "c1" }),
        node("n2", { book_id: "b1", cluster_id: "c1" }),
      ]);
      await insertRows(db, "canvas_edges", [
        {
          id: "e1",
          book_id: "b1",
          source_node_id: "n1",
          target_node_id: "n2",
          relationship_label: "导致",
          relationship_type: "caused_by",
          evidence_quote: "q",
          edge_source: "user",
          created_at: 5,
        },
      ]);
    },
    check: async (db) => {
      expect(await db.select("SELECT * FROM canvas_edges")).toEqual([
        {
          id: "e1",
          book_id: "b1",
          source_node_id: "n1",
          target_node_id: "n2",
          source_kind: "node",
          target_kind: "node",
          relationship_label: "导致",
          relationship_type: "caused_by",
          evidence_quote: "q",
          edge_source: "user",
          created_at: 5,
        },
      ]);
      expect(
        await column(db, "SELECT \"table\" FROM pragma_foreign_key_list('canvas_edges')"),
      ).toEqual(["books"]);
      expect(await db.select("SELECT node_source FROM canvas_nodes WHERE id = 'n1'")).toEqual([
        { node_source: "ai" },
      ]);
      expect(await db.select("SELECT title, cluster_source FROM canvas_clusters")).toEqual([
        { title: null, cluster_source: "ai" },
      ]);
      expect(await tableNames(db)).not.toContain("canvas_edges_old");
    },
  },
  {
    version: 20,
    behaviour: "re-anchors the canvas rows to their books and turns foreign keys back on",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "canvas_clusters", [
        cluster("c1", {
          book_id: "b1",
          title: "T",
          cluster_source: "user",
          position_x: 1,
          position_y: 2,
          position_locked: 1,
          source_message_id: "m1",
          source_quote: "q",
        }),
      ]);
      await insertRows(db, "canvas_nodes", [
        node("n1", {
          book_id: "b1",
          cluster_id: "c1",
          detail_json: "{}",
          node_source: "user",
          position_x: 3,
        }),
      ]);
      await insertRows(db, "canvas_edges", [
        {
          id: "e1",
          book_id: "b1",
          source_node_id: "n1",
          target_node_id: "c1",
          target_kind: "cluster",
          edge_source: "user",
          created_at: 2,
        },
      ]);
    },
    check: async (db) => {
      expect(await db.select("SELECT * FROM canvas_clusters")).toEqual([
        {
          id: "c1",
          book_id: "b1",
          project_id: null,
          source_message_id: "m1",
          source_quote: "q",
          title: "T",
          cluster_source: "user",
          position_x: 1,
          position_y: 2,
          position_locked: 1,
          is_deleted: 0,
          created_at: 1,
        },
      ]);
      expect(await db.select("SELECT * FROM canvas_nodes")).toEqual([
        {
          id: "n1",
          book_id: "b1",
          project_id: null,
          cluster_id: "c1",
          label: "node n1",
          detail_json: "{}",
          node_source: "user",
          position_x: 3,
          position_y: 0,
          position_locked: 0,
          is_deleted: 0,
          derived_from_node_id: null,
          created_at: 1,
        },
      ]);
      expect(
        await db.select(
          "SELECT id, project_id, source_kind, target_kind, is_deleted FROM canvas_edges",
        ),
      ).toEqual([
        { id: "e1", project_id: null, source_kind: "node", target_kind: "cluster", is_deleted: 0 },
      ]);
      expect(await foreignKeysOn(db)).toBe(1);
      expect((await tableNames(db)).filter((t) => t.endsWith("_old"))).toEqual([]);
      // The rebuilt node table cascades from the rebuilt cluster table, not from a dropped one.
      await db.execute("DELETE FROM canvas_clusters WHERE id = 'c1'");
      expect(await column(db, "SELECT count(*) FROM canvas_nodes")).toEqual([0]);
    },
  },
  {
    version: 22,
    behaviour: "marks existing topics and topic placements as the user's",
    arrange: async (db) => {
      await insertRows(db, "topics", [{ id: "t1", name: "Memory", created_at: 1, updated_at: 1 }]);
      await insertRows(db, "books", [book("b1", { topic_id: "t1" }), book("b2")]);
    },
    check: async (db) => {
      expect(await column(db, "SELECT source FROM topics")).toEqual(["user"]);
      expect(await db.select("SELECT id, topic_source FROM books ORDER BY id")).toEqual([
        { id: "b1", topic_source: "user" },
        { id: "b2", topic_source: "ai" },
      ]);
    },
  },
  {
    version: 23,
    behaviour: "includes the live nodes and clusters of each project book in the project",
    arrange: async (db) => {
      startedAt = Date.now();
      await insertRows(db, "books", [book("b1"), book("b2")]);
      await insertRows(db, "projects", [{ id: "p1", name: "P", created_at: 1, updated_at: 1 }]);
      await insertRows(db, "project_books", [{ project_id: "p1", book_id: "b1", added_at: 1 }]);
      await insertRows(db, "canvas_clusters", [
        cluster("c1", { book_id: "b1" }),
        cluster("c2", { book_id: "b1", is_deleted: 1 }),
        cluster("c3", { book_id: "b2" }),
      ]);
      await insertRows(db, "canvas_nodes", [
        node("n1", { book_id: "b1", cluster_id: "c1" }),
        node("n2", { book_id: "b1", cluster_id: "c1", is_deleted: 1 }),
        node("n3", { book_id: "b2" }),
      ]);
    },
    check: async (db) => {
      const included = await db.select<{ added_at: number }>(
        "SELECT * FROM project_node_inclusions ORDER BY target_kind",
      );
      expect(included.map(({ added_at: _, ...rest }) => rest)).toEqual([
        { project_id: "p1", book_id: "b1", target_kind: "cluster", target_id: "c1" },
        { project_id: "p1", book_id: "b1", target_kind: "node", target_id: "n1" },
      ]);
      for (const row of included) expectNowMs(row.added_at, startedAt);
    },
  },
  {
    version: 25,
    behaviour: "drops the argument-node tables while their link rows still reference sentences",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "sentences", [
        {
          id: "s1",
          book_id: "b1",
          chapter_href: "c",
          ordinal: 0,
          text: "t",
          cfi_range: "r",
          created_at: 1,
        },
      ]);
      await insertRows(db, "mm_nodes", [
        { id: "m1", book_id: "b1", label: "x", node_type: "claim", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "node_sentences", [{ node_id: "m1", sentence_id: "s1" }]);
    },
    check: async (db) => {
      const names = await tableNames(db);
      expect(names).not.toContain("mm_nodes");
      expect(names).not.toContain("node_sentences");
      expect(await column(db, "SELECT count(*) FROM sentences")).toEqual([1]);
    },
  },
  {
    version: 26,
    behaviour: "records each node's cluster as its birth batch",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "canvas_clusters", [cluster("c1", { book_id: "b1" })]);
      await insertRows(db, "canvas_nodes", [
        node("n1", { book_id: "b1", cluster_id: "c1" }),
        node("n2", { book_id: "b1" }),
      ]);
    },
    check: async (db) =>
      expect(
        await db.select(
          "SELECT id, birth_batch_id, merge_is_primary FROM canvas_nodes ORDER BY id",
        ),
      ).toEqual([
        { id: "n1", birth_batch_id: "c1", merge_is_primary: 0 },
        { id: "n2", birth_batch_id: null, merge_is_primary: 0 },
      ]),
  },
  {
    version: 28,
    behaviour: "fills a cluster's source book from the conversation message it came from",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1"), book("b2")]);
      await insertRows(db, "ai_conversations", [
        { id: "m1", book_id: "b1", role: "assistant", content: "c", created_at: 1 },
      ]);
      await insertRows(db, "canvas_clusters", [
        cluster("c1", { book_id: "b2", source_message_id: "m1" }),
        cluster("c2", { book_id: "b2", source_message_id: "gone" }),
        cluster("c3", { book_id: "b2" }),
      ]);
    },
    check: async (db) =>
      expect(await db.select("SELECT id, source_book_id FROM canvas_clusters ORDER BY id")).toEqual(
        [
          { id: "c1", source_book_id: "b1" },
          { id: "c2", source_book_id: null },
          { id: "c3", source_book_id: null },
        ],
      ),
  },
  {
    version: 30,
    behaviour:
      "moves book-derived concept content from topic canvases to the book canvas and copies its positions",
    arrange: async (db) => {
      startedAt = Date.now();
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "projects", [{ id: "p1", name: "P", created_at: 1, updated_at: 1 }]);
      await insertRows(db, "project_books", [{ project_id: "p1", book_id: "b1", added_at: 7 }]);
      await insertRows(db, "canvas_clusters", [
        cluster("cp", { project_id: "p1", source_book_id: "b1" }),
        cluster("cgone", { project_id: "p1", source_book_id: "nope" }),
        cluster("cdel", { project_id: "p1", source_book_id: "b1", is_deleted: 1 }),
      ]);
      await insertRows(db, "canvas_nodes", [
        node("na", { project_id: "p1", cluster_id: "cp" }),
        node("nb", { project_id: "p1", cluster_id: "cp" }),
        node("nc", { project_id: "p1", cluster_id: "cp", node_type: "content" }),
        node("nd", { project_id: "p1", cluster_id: "cgone" }),
      ]);
      await insertRows(db, "canvas_edges", [
        { id: "eab", project_id: "p1", source_node_id: "na", target_node_id: "nb", created_at: 1 },
        { id: "eac", project_id: "p1", source_node_id: "na", target_node_id: "nc", created_at: 1 },
      ]);
      await insertRows(db, "canvas_layout", [
        {
          scope_kind: "project",
          scope_id: "p1",
          target_kind: "cluster",
          target_id: "cp",
          x: 10,
          y: 20,
          locked: 1,
        },
        {
          scope_kind: "project",
          scope_id: "p1",
          target_kind: "node",
          target_id: "na",
          x: 3,
          y: 4,
          locked: 0,
        },
      ]);
    },
    check: async (db) => {
      const anchors = "SELECT id, book_id, project_id FROM %t ORDER BY id";
      expect(await db.select(anchors.replace("%t", "canvas_clusters"))).toEqual([
        { id: "cdel", book_id: null, project_id: "p1" },
        { id: "cgone", book_id: null, project_id: "p1" },
        { id: "cp", book_id: "b1", project_id: null },
      ]);
      expect(await db.select(anchors.replace("%t", "canvas_nodes"))).toEqual([
        { id: "na", book_id: "b1", project_id: null },
        { id: "nb", book_id: "b1", project_id: null },
        { id: "nc", book_id: null, project_id: "p1" },
        { id: "nd", book_id: null, project_id: "p1" },
      ]);
      expect(await db.select(anchors.replace("%t", "canvas_edges"))).toEqual([
        { id: "eab", book_id: "b1", project_id: null },
        { id: "eac", book_id: null, project_id: "p1" },
      ]);
      expect(
        await db.select("SELECT * FROM canvas_layout ORDER BY scope_kind, target_kind"),
      ).toEqual([
        {
          scope_kind: "book",
          scope_id: "b1",
          target_kind: "cluster",
          target_id: "cp",
          x: 10,
          y: 20,
          locked: 1,
        },
        {
          scope_kind: "book",
          scope_id: "b1",
          target_kind: "node",
          target_id: "na",
          x: 3,
          y: 4,
          locked: 0,
        },
        {
          scope_kind: "project",
          scope_id: "p1",
          target_kind: "cluster",
          target_id: "cp",
          x: 10,
          y: 20,
          locked: 1,
        },
        {
          scope_kind: "project",
          scope_id: "p1",
          target_kind: "node",
          target_id: "na",
          x: 3,
          y: 4,
          locked: 0,
        },
      ]);
      const [included] = await db.select<{ project_id: string; book_id: string; added_at: number }>(
        "SELECT * FROM project_included_books",
      );
      expect([included!.project_id, included!.book_id]).toEqual(["p1", "b1"]);
      expectNowMs(included!.added_at, startedAt);
      expect(await column(db, "SELECT name FROM sqlite_temp_master")).toEqual([]);
    },
  },
  {
    version: 35,
    behaviour: "drops the eight knowledge-graph tables with their rows",
    arrange: async (db) => {
      await insertRows(db, "topics", [{ id: "t1", name: "T", created_at: 1, updated_at: 1 }]);
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "kg_nodes", [
        { id: "k1", topic_id: "t1", name: "n", type: "concept", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "kg_relations", [
        {
          id: "r1",
          topic_id: "t1",
          from_node_id: "k1",
          to_node_id: "k1",
          type: "supports",
          created_at: 1,
          updated_at: 1,
        },
      ]);
      await insertRows(db, "kg_node_sources", [{ node_id: "k1", book_id: "b1" }]);
      await insertRows(db, "kg_relation_sources", [{ relation_id: "r1", book_id: "b1" }]);
      await insertRows(db, "kg_node_embeddings", [
        { node_id: "k1", embedding: "x", dim: 1, created_at: 1 },
      ]);
      await insertRows(db, "book_kg_nodes", [
        { id: "bn1", book_id: "b1", name: "n", type: "entity", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "book_kg_edges", [
        {
          id: "be1",
          book_id: "b1",
          source_node_id: "bn1",
          target_node_id: "bn1",
          rel_type: "支撑",
          created_at: 1,
        },
      ]);
      await insertRows(db, "book_kg_meta", [{ book_id: "b1", created_at: 1, updated_at: 1 }]);
    },
    check: async (db) => {
      expect(
        (await tableNames(db)).filter((t) => t.startsWith("kg_") || t.startsWith("book_kg_")),
      ).toEqual([]);
      expect(await foreignKeysOn(db)).toBe(1);
      expect(await column(db, "SELECT count(*) FROM topics")).toEqual([1]);
    },
  },
  {
    version: 44,
    behaviour: "removes node sources of deleted books and merged sources of deleted clusters",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "canvas_clusters", [cluster("c1", { book_id: "b1" })]);
      await insertRows(db, "canvas_node_sources", [
        { node_id: "n1", book_id: "b1", created_at: 1 },
        { node_id: "n2", book_id: "gone", created_at: 1 },
      ]);
      await insertRows(db, "cluster_merged_sources", [
        { cluster_id: "c1", message_id: "m1", created_at: 1 },
        { cluster_id: "cgone", message_id: "m2", created_at: 1 },
      ]);
    },
    check: async (db) => {
      expect(await column(db, "SELECT node_id FROM canvas_node_sources")).toEqual(["n1"]);
      expect(await column(db, "SELECT message_id FROM cluster_merged_sources")).toEqual(["m1"]);
    },
  },
  {
    version: 45,
    behaviour:
      "keeps the first non-blank line of a multi-line title and only trims an over-long single line",
    arrange: (db) =>
      insertRows(db, "books", [
        book("b1", { title: "  First line  \nSecond line" }),
        book("b2", { title: ` ${"x".repeat(130)} ` }),
        book("b3", { title: "  short  " }),
        book("b4", { title: " \r\n\n  Real title \nsubtitle" }),
        book("b5", { title: "\n\n" }),
      ]),
    check: async (db) =>
      expect(await column(db, "SELECT title FROM books ORDER BY id")).toEqual([
        "First line",
        "x".repeat(130),
        "  short  ",
        "Real title",
        "",
      ]),
  },
  {
    version: 46,
    behaviour:
      "collapses the top-level clusters with children on islands of more than four live clusters",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      const c = (id: string, extra: Record<string, unknown>) =>
        cluster(id, { book_id: "b1", ...extra });
      await insertRows(db, "canvas_clusters", [
        // Island 1: a top-level cluster and four children make five.
        c("t1", { island_id: "i1" }),
        ...["a", "b", "c", "d"].map((k) => c(`t1${k}`, { parent_cluster_id: "t1" })),
        // Island 2: four live clusters; the deleted child does not count.
        c("t2", { island_id: "i2" }),
        ...["a", "b", "c"].map((k) => c(`t2${k}`, { parent_cluster_id: "t2" })),
        c("t2x", { parent_cluster_id: "t2", is_deleted: 1 }),
        // Island 3: grandchildren count for the island of their top-level ancestor.
        c("t3", { island_id: "i3" }),
        c("t3a", { parent_cluster_id: "t3" }),
        ...["x", "y", "z"].map((k) => c(`t3a${k}`, { parent_cluster_id: "t3a" })),
        // Island 4: big, but only the top-level cluster with a child collapses.
        c("t4", { island_id: "i4" }),
        ...["a", "b", "c"].map((k) => c(`t4${k}`, { parent_cluster_id: "t4" })),
        c("t4lonely", { island_id: "i4" }),
      ]);
    },
    check: async (db) =>
      expect(
        await column(db, "SELECT id FROM canvas_clusters WHERE collapsed = 1 ORDER BY id"),
      ).toEqual(["t1", "t3", "t4"]),
  },
  {
    version: 48,
    behaviour: "wraps every loose node in a card cluster on an island of its own",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "projects", [{ id: "p1", name: "P", created_at: 1, updated_at: 1 }]);
      await insertRows(db, "canvas_clusters", [cluster("c0", { book_id: "b1" })]);
      await insertRows(db, "canvas_nodes", [
        node("n_empty", {
          book_id: "b1",
          label: "   ",
          position_x: 5,
          position_y: 6,
          created_at: 11,
        }),
        node("n_label", {
          project_id: "p1",
          label: " Idea ",
          position_x: 1,
          position_y: 2,
          position_locked: 1,
          created_at: 12,
        }),
        node("n_content", { book_id: "b1", node_type: "content" }),
        node("n_deleted", { book_id: "b1", is_deleted: 1 }),
        node("n_in", { book_id: "b1", cluster_id: "c0" }),
      ]);
      await insertRows(db, "canvas_layout", [
        {
          scope_kind: "project",
          scope_id: "p1",
          target_kind: "node",
          target_id: "n_label",
          x: 30,
          y: 40,
        },
        {
          scope_kind: "book",
          scope_id: "b9",
          target_kind: "node",
          target_id: "n_label",
          x: 99,
          y: 98,
        },
      ]);
    },
    check: async (db) => {
      const wrapped = await db.select<
        Record<string, unknown>
      >(`SELECT n.id AS node, n.cluster_id, n.order_index, n.position_x, n.position_y, n.position_locked,
           c.book_id, c.project_id, c.title, c.archetype, c.cluster_source, c.source_book_id, c.parent_cluster_id,
           c.position_x AS cx, c.created_at AS c_created, c.island_id,
           i.title AS island_title, i.position_x AS ix, i.position_y AS iy, i.book_id AS i_book, i.project_id AS i_project,
           i.created_at AS i_created, i.title_locked
         FROM canvas_nodes n JOIN canvas_clusters c ON c.id = n.cluster_id JOIN canvas_islands i ON i.id = c.island_id
         ORDER BY n.id`);
      expect(wrapped.map(({ cluster_id, island_id, ...rest }) => rest)).toEqual([
        {
          node: "n_empty",
          order_index: 0,
          position_x: 0,
          position_y: 0,
          position_locked: 0,
          book_id: "b1",
          project_id: null,
          title: null,
          archetype: "card",
          cluster_source: "user",
          source_book_id: null,
          parent_cluster_id: null,
          cx: 0,
          c_created: 11,
          island_title: "未命名",
          ix: 5,
          iy: 6,
          i_book: "b1",
          i_project: null,
          i_created: 11,
          title_locked: 0,
        },
        {
          node: "n_label",
          order_index: 0,
          position_x: 0,
          position_y: 0,
          position_locked: 0,
          book_id: null,
          project_id: "p1",
          title: "Idea",
          archetype: "card",
          cluster_source: "user",
          source_book_id: null,
          parent_cluster_id: null,
          cx: 0,
          c_created: 12,
          island_title: "Idea",
          ix: 30,
          iy: 40,
          i_book: null,
          i_project: "p1",
          i_created: 12,
          title_locked: 0,
        },
      ]);
      for (const w of wrapped) {
        expect(w.cluster_id).toMatch(/^[0-9a-f]{32}$/);
        expect(w.island_id).toMatch(/^[0-9a-f]{32}$/);
      }
      expect(wrapped[0]!.cluster_id).not.toBe(wrapped[1]!.cluster_id);
      expect(
        await db.select(
          "SELECT id, cluster_id FROM canvas_nodes WHERE id IN ('n_content', 'n_deleted', 'n_in') ORDER BY id",
        ),
      ).toEqual([
        { id: "n_content", cluster_id: null },
        { id: "n_deleted", cluster_id: null },
        { id: "n_in", cluster_id: "c0" },
      ]);
      expect(await column(db, "SELECT name FROM sqlite_temp_master")).toEqual([]);
    },
  },
  {
    version: 49,
    behaviour: "takes the island off every child cluster",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1")]);
      await insertRows(db, "canvas_clusters", [
        cluster("top", { book_id: "b1", island_id: "i1" }),
        cluster("child", { book_id: "b1", island_id: "i1", parent_cluster_id: "top" }),
      ]);
    },
    check: async (db) =>
      expect(await db.select("SELECT id, island_id FROM canvas_clusters ORDER BY id")).toEqual([
        { id: "child", island_id: null },
        { id: "top", island_id: "i1" },
      ]),
  },
  {
    version: 52,
    behaviour: "starts both chat-evidence tables again, empty",
    arrange: async (db) => {
      await insertRows(db, "chat_evidence", [
        {
          conversation_book_id: "b1",
          e_id: 1,
          chunk_id: "k",
          source_index: 0,
          quote: "q",
          supports: "s",
          created_at: 1,
        },
      ]);
      await insertRows(db, "chat_evidence_conflicts", [{ conversation_book_id: "b1", a: 1, b: 2 }]);
    },
    check: async (db) => {
      expect(await column(db, "SELECT count(*) FROM chat_evidence")).toEqual([0]);
      expect(await column(db, "SELECT count(*) FROM chat_evidence_conflicts")).toEqual([0]);
      expect(
        await column(db, "SELECT name FROM pragma_index_list('chat_evidence') WHERE origin = 'c'"),
      ).toEqual(["idx_chat_evidence_conv"]);
    },
  },
  {
    version: 53,
    behaviour: "rebuilds the research tables, keeping their rows and their cascades",
    arrange: async (db) => {
      await insertRows(db, "agent_conversations", [{ id: "conv1", created_at: 1, updated_at: 1 }]);
      await insertRows(db, "agent_research_sessions", [
        {
          research_session_id: "s1",
          task_id: "t1",
          conversation_id: "conv1",
          status: "active",
          created_at: 1,
          updated_at: 2,
        },
        {
          research_session_id: "s2",
          task_id: "t2",
          conversation_id: "conv1",
          status: "complete",
          created_at: 3,
          updated_at: 4,
        },
      ]);
      await insertRows(db, "agent_research_state", [
        { research_session_id: "s1", question_id: "q1", updated_at: 1 },
      ]);
      await insertRows(db, "agent_evidence", [
        {
          id: "ev1",
          research_session_id: "s1",
          conversation_id: "conv1",
          question_id: "q1",
          source_type: "book",
          relation: "supports",
          payload: "{}",
          created_at: 1,
        },
      ]);
    },
    check: async (db) => {
      expect(
        await db.select(
          "SELECT research_session_id, task_id, status, updated_at, contract FROM agent_research_sessions ORDER BY 1",
        ),
      ).toEqual([
        {
          research_session_id: "s1",
          task_id: "t1",
          status: "active",
          updated_at: 2,
          contract: null,
        },
        {
          research_session_id: "s2",
          task_id: "t2",
          status: "complete",
          updated_at: 4,
          contract: null,
        },
      ]);
      expect(
        await db.select(
          "SELECT research_session_id, question_id, status, attempt_history, evidence_ids FROM agent_research_state",
        ),
      ).toEqual([
        {
          research_session_id: "s1",
          question_id: "q1",
          status: "pending",
          attempt_history: "[]",
          evidence_ids: "[]",
        },
      ]);
      expect(
        await db.select("SELECT id, question_id, relation, candidate_ref FROM agent_evidence"),
      ).toEqual([{ id: "ev1", question_id: "q1", relation: "supports", candidate_ref: null }]);
      for (const table of ["agent_research_state", "agent_evidence"]) {
        expect(
          await column(
            db,
            'SELECT "table" FROM pragma_foreign_key_list(?) WHERE "from" = \'research_session_id\'',
            [table],
          ),
        ).toEqual(["agent_research_sessions"]);
      }
      expect((await tableNames(db)).filter((t) => t.endsWith("_old"))).toEqual([]);
      expect(await foreignKeysOn(db)).toBe(1);
      await db.execute("DELETE FROM agent_research_sessions WHERE research_session_id = 's1'");
      expect(await column(db, "SELECT count(*) FROM agent_research_state")).toEqual([0]);
      expect(await column(db, "SELECT count(*) FROM agent_evidence")).toEqual([0]);
    },
  },
  {
    version: 54,
    behaviour:
      "re-keys conversations to the project a book joined first and renames unambiguous topic conversations",
    arrange: async (db) => {
      await insertRows(db, "books", [book("b1"), book("b2"), book("b3")]);
      // Inserted latest-first so that insertion order and join order disagree.
      await insertRows(db, "projects", [
        { id: "p_late", name: "Dup", created_at: 1, updated_at: 1 },
        { id: "p_dup", name: "Dup", created_at: 1, updated_at: 1, is_deleted: 1 },
        { id: "p_early", name: "Alpha", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "project_books", [
        { project_id: "p_late", book_id: "b1", added_at: 20 },
        { project_id: "p_early", book_id: "b1", added_at: 10 },
        { project_id: "p_early", book_id: "b3", added_at: 30 },
      ]);
      await insertRows(db, "ai_conversations", [
        { id: "m1", book_id: "b1", role: "user", content: "c1", created_at: 1, citations: "[]" },
        { id: "m2", book_id: "b2", role: "assistant", content: "c2", created_at: 2 },
      ]);
      const evidence = (bookId: string, quote: string) => ({
        conversation_book_id: bookId,
        e_id: 1,
        chunk_id: "k",
        source_index: 0,
        quote,
        supports: "s",
        created_at: 1,
      });
      await insertRows(db, "chat_evidence", [
        evidence("b1", "first"),
        evidence("b3", "second"),
        evidence("b2", "own"),
      ]);
      await insertRows(db, "chat_evidence_conflicts", [
        { conversation_book_id: "b3", a: 1, b: 2, note: "first" },
        { conversation_book_id: "b1", a: 1, b: 2, note: "second" },
      ]);
      await insertRows(db, "agent_conversations", [
        { id: "topic:Alpha", scope_kind: "topic", scope_id: "t1", created_at: 1, updated_at: 1 },
        { id: "topic:Dup", scope_kind: "topic", scope_id: "t2", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "agent_messages", [
        { id: "am1", conversation_id: "topic:Alpha", role: "user", content: "x", created_at: 1 },
        { id: "am2", conversation_id: "topic:Dup", role: "user", content: "y", created_at: 1 },
      ]);
      await insertRows(db, "agent_tasks", [
        {
          task_id: "t1",
          run_id: "r",
          conversation_id: "topic:Alpha",
          request: "{}",
          contract: "{}",
          created_at: 1,
        },
      ]);
      await insertRows(db, "agent_research_sessions", [
        {
          research_session_id: "s1",
          task_id: "t1",
          conversation_id: "topic:Alpha",
          created_at: 1,
          updated_at: 1,
        },
      ]);
      await insertRows(db, "agent_evidence", [
        {
          id: "ev1",
          conversation_id: "topic:Alpha",
          source_type: "web",
          payload: "{}",
          created_at: 1,
        },
      ]);
      await insertRows(db, "agent_rolling_summaries", [
        {
          conversation_id: "topic:Alpha",
          summary_schema_version: 1,
          summarizer_version: "v",
          updated_at: 1,
        },
      ]);
    },
    check: async (db) => {
      expect(await db.select("SELECT * FROM ai_conversations ORDER BY id")).toEqual([
        {
          id: "m1",
          conversation_id: "project:p_early",
          role: "user",
          content: "c1",
          created_at: 1,
          citations: "[]",
        },
        {
          id: "m2",
          conversation_id: "book:b2",
          role: "assistant",
          content: "c2",
          created_at: 2,
          citations: null,
        },
      ]);
      expect(
        await db.select(
          "SELECT conversation_id, e_id, quote FROM chat_evidence ORDER BY conversation_id",
        ),
      ).toEqual([
        { conversation_id: "book:b2", e_id: 1, quote: "own" },
        { conversation_id: "project:p_early", e_id: 1, quote: "first" },
      ]);
      expect(await db.select("SELECT conversation_id, note FROM chat_evidence_conflicts")).toEqual([
        { conversation_id: "project:p_early", note: "first" },
      ]);
      expect(
        await db.select("SELECT id, scope_kind, scope_id FROM agent_conversations ORDER BY id"),
      ).toEqual([
        { id: "project:p_early", scope_kind: "project", scope_id: "p_early" },
        { id: "topic:Dup", scope_kind: "topic", scope_id: "t2" },
      ]);
      expect(await column(db, "SELECT conversation_id FROM agent_messages ORDER BY id")).toEqual([
        "project:p_early",
        "topic:Dup",
      ]);
      for (const table of [
        "agent_tasks",
        "agent_research_sessions",
        "agent_evidence",
        "agent_rolling_summaries",
      ]) {
        expect(await column(db, `SELECT conversation_id FROM ${table}`), table).toEqual([
          "project:p_early",
        ]);
      }
      expect(await column(db, "SELECT count(*) FROM pragma_foreign_key_check")).toEqual([0]);
      expect(await foreignKeysOn(db)).toBe(1);
    },
  },
  {
    version: 61,
    behaviour: "renames the research status 'complete' to 'completed'",
    arrange: async (db) => {
      await insertRows(db, "agent_conversations", [{ id: "c", created_at: 1, updated_at: 1 }]);
      await insertRows(db, "agent_research_sessions", [
        {
          research_session_id: "s1",
          task_id: "t1",
          conversation_id: "c",
          status: "complete",
          created_at: 1,
          updated_at: 1,
        },
        {
          research_session_id: "s2",
          task_id: "t2",
          conversation_id: "c",
          status: "active",
          created_at: 1,
          updated_at: 1,
        },
      ]);
    },
    check: async (db) =>
      expect(
        await column(db, "SELECT status FROM agent_research_sessions ORDER BY research_session_id"),
      ).toEqual(["completed", "active"]),
  },
  {
    version: 63,
    behaviour: "clears the chunk contexts of English books only",
    arrange: async (db) => {
      await insertRows(db, "books", [
        book("en", { language: "en" }),
        book("zh", { language: "zh" }),
      ]);
      await insertRows(db, "chapter_chunks", [
        { id: "ce", book_id: "en", chapter_href: "c", created_at: 1, updated_at: 1 },
        { id: "cz", book_id: "zh", chapter_href: "c", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "paragraph_chunks", [
        { id: "pe", book_id: "en", chapter_chunk_id: "ce", text: "t", context_text: "ctx" },
        { id: "pz", book_id: "zh", chapter_chunk_id: "cz", text: "t", context_text: "上下文" },
      ]);
    },
    check: async (db) =>
      expect(await db.select("SELECT id, context_text FROM paragraph_chunks ORDER BY id")).toEqual([
        { id: "pe", context_text: null },
        { id: "pz", context_text: "上下文" },
      ]),
  },
  {
    version: 64,
    behaviour: "empties the full-text index",
    arrange: (db) =>
      insertRows(db, "chunk_fts", [{ tokens: "北京 大学", chunk_id: "k1", book_id: "b1" }]),
    check: async (db) => expect(await column(db, "SELECT count(*) FROM chunk_fts")).toEqual([0]),
  },
  {
    version: 68,
    behaviour: "folds every conversation into global:main and keeps the old ids",
    arrange: async (db) => {
      startedAt = Date.now();
      await insertRows(db, "ai_conversations", [
        { id: "m1", conversation_id: "project:p1", role: "user", content: "x", created_at: 1 },
      ]);
      await insertRows(db, "agent_conversations", [
        { id: "project:p1", scope_kind: "project", scope_id: "p1", created_at: 1, updated_at: 1 },
        { id: "book:b1", scope_kind: "book", scope_id: "b1", created_at: 1, updated_at: 1 },
      ]);
      await insertRows(db, "agent_messages", [
        { id: "am1", conversation_id: "project:p1", role: "user", content: "x", created_at: 1 },
        { id: "am2", conversation_id: "book:b1", role: "assistant", content: "y", created_at: 2 },
      ]);
      await insertRows(db, "agent_tasks", [
        {
          task_id: "t1",
          run_id: "r",
          conversation_id: "book:b1",
          request: "{}",
          contract: "{}",
          created_at: 1,
        },
      ]);
      await insertRows(db, "agent_research_sessions", [
        {
          research_session_id: "s1",
          task_id: "t1",
          conversation_id: "project:p1",
          created_at: 1,
          updated_at: 1,
        },
      ]);
      await insertRows(db, "agent_evidence", [
        {
          id: "ev1",
          research_session_id: "s1",
          conversation_id: "project:p1",
          source_type: "web",
          payload: "{}",
          created_at: 1,
        },
        { id: "ev2", research_session_id: "s1", source_type: "web", payload: "{}", created_at: 1 },
      ]);
      await insertRows(db, "agent_rolling_summaries", [
        {
          conversation_id: "book:b1",
          summary_schema_version: 1,
          summarizer_version: "v",
          updated_at: 1,
        },
      ]);
    },
    check: async (db) => {
      expect(
        await db.select(
          "SELECT id, conversation_id, legacy_conversation_id, env FROM ai_conversations",
        ),
      ).toEqual([
        {
          id: "m1",
          conversation_id: "global:main",
          legacy_conversation_id: "project:p1",
          env: null,
        },
      ]);
      const [main, ...others] = await db.select<Record<string, unknown>>(
        "SELECT * FROM agent_conversations",
      );
      expect(others).toEqual([]);
      expect([main!.id, main!.scope_kind, main!.scope_id]).toEqual(["global:main", null, null]);
      expectNowMs(main!.created_at, startedAt);
      expect(main!.updated_at).toBe(main!.created_at);
      expect(
        await db.select(
          "SELECT id, conversation_id, legacy_conversation_id FROM agent_messages ORDER BY id",
        ),
      ).toEqual([
        { id: "am1", conversation_id: "global:main", legacy_conversation_id: "project:p1" },
        { id: "am2", conversation_id: "global:main", legacy_conversation_id: "book:b1" },
      ]);
      expect(await column(db, "SELECT conversation_id FROM agent_tasks")).toEqual(["global:main"]);
      expect(await column(db, "SELECT conversation_id FROM agent_research_sessions")).toEqual([
        "global:main",
      ]);
      expect(await column(db, "SELECT conversation_id FROM agent_evidence ORDER BY id")).toEqual([
        "global:main",
        null,
      ]);
      expect(await column(db, "SELECT count(*) FROM agent_rolling_summaries")).toEqual([0]);
      expect(await column(db, "SELECT count(*) FROM pragma_foreign_key_check")).toEqual([0]);
      expect(await foreignKeysOn(db)).toBe(1);
    },
  },
  {
    version: 92,
    behaviour: "removes presentation bindings and aspects that point at nothing",
    arrange: async (db) => {
      await insertRows(db, "outline_nodes", [
        { id: "o1", topic_id: "t", kind: "claim", created_at: 1, updated_at: 1 },
      ]);
      const place = { scope_kind: "project", scope_id: "p", created_at: 1, updated_at: 1 };
      await insertRows(db, "canvas_regions", [
        { id: "r1", ...place },
        { id: "r2", ...place },
      ]);
      await insertRows(db, "canvas_cards", [
        { id: "k1", ...place },
        { id: "k2", ...place },
      ]);
      const binding = (entity_type: string, entity_id: string, extra: Record<string, unknown>) => ({
        topic_id: "t",
        entity_type,
        entity_id,
        outline_node_ids_json: '["o1"]',
        last_outline_version: 1,
        created_at: 1,
        updated_at: 1,
        ...extra,
      });
      const block = { plan_block_key: "key", content_mode: "auto" };
      await insertRows(db, "canvas_presentation_bindings", [
        binding("region", "r1", {}),
        binding("region", "r2", { outline_node_ids_json: '["o_missing"]' }),
        binding("region", "r_missing", {}),
        binding("card", "k1", { parent_entity_id: "r1" }),
        binding("card", "k_missing", { parent_entity_id: "r1" }),
        binding("block", "bl1", {
          parent_entity_id: "k1",
          ...block,
          outline_node_ids_json: '["o_missing", "o1"]',
        }),
        binding("block", "bl2", {
          parent_entity_id: "k2",
          ...block,
          plan_block_key: "k2",
          outline_node_ids_json: "[]",
        }),
        binding("block", "bl3", { parent_entity_id: "k_gone", ...block, plan_block_key: "k3" }),
      ]);
      const aspect = (entity_type: string, entity_id: string) => ({
        entity_type,
        entity_id,
        aspect: "title",
        updated_at: 1,
      });
      await insertRows(db, "canvas_presentation_aspects", [
        aspect("card", "k1"),
        aspect("card", "k_missing"),
        aspect("region", "r2"),
        aspect("block", "bl1"),
      ]);
    },
    check: async (db) => {
      expect(
        await column(
          db,
          "SELECT entity_type || ':' || entity_id FROM canvas_presentation_bindings ORDER BY 1",
        ),
      ).toEqual(["block:bl1", "card:k1", "region:r1"]);
      expect(
        await column(
          db,
          "SELECT entity_type || ':' || entity_id FROM canvas_presentation_aspects ORDER BY 1",
        ),
      ).toEqual(["block:bl1", "card:k1"]);
    },
  },
  {
    version: 95,
    behaviour:
      "keeps every presentation aspect and now accepts the canvas entity and the style aspect",
    arrange: async (db) => {
      await insertRows(db, "canvas_presentation_aspects", [
        {
          entity_type: "card",
          entity_id: "k1",
          aspect: "title",
          locked: 1,
          last_ai_hash: "h",
          last_ai_value_json: '{"a":1}',
          updated_at: 5,
        },
      ]);
      await expect(
        insertRows(db, "canvas_presentation_aspects", [
          { entity_type: "canvas", entity_id: "c", aspect: "style", updated_at: 1 },
        ]),
      ).rejects.toThrow(/CHECK constraint failed/);
    },
    check: async (db) => {
      expect(await db.select("SELECT * FROM canvas_presentation_aspects")).toEqual([
        {
          entity_type: "card",
          entity_id: "k1",
          aspect: "title",
          locked: 1,
          last_ai_hash: "h",
          last_ai_value_json: '{"a":1}',
          updated_at: 5,
        },
      ]);
      await insertRows(db, "canvas_presentation_aspects", [
        { entity_type: "canvas", entity_id: "c", aspect: "style", updated_at: 1 },
      ]);
      expect(await tableNames(db)).not.toContain("canvas_presentation_aspects_v95");
    },
  },
  {
    version: 99,
    behaviour: "drops the seventeen assistant tables, full of rows, with foreign keys enforced",
    arrange: async (db) => {
      const t = { created_at: 1 };
      await insertRows(db, "agent_conversations", [{ id: "c1", ...t, updated_at: 1 }]);
      await insertRows(db, "agent_messages", [
        { id: "m1", conversation_id: "c1", role: "user", content: "x", ...t },
      ]);
      await insertRows(db, "agent_rolling_summaries", [
        {
          conversation_id: "c1",
          summary_schema_version: 1,
          summarizer_version: "v",
          updated_at: 1,
        },
      ]);
      await insertRows(db, "agent_tasks", [
        { task_id: "t1", run_id: "r", conversation_id: "c1", request: "{}", contract: "{}", ...t },
      ]);
      await insertRows(db, "agent_operations", [
        {
          operation_id: "o1",
          idempotency_key: "k",
          task_id: "t1",
          run_id: "r",
          phase: "p",
          status: "running",
          updated_at: 1,
        },
      ]);
      await insertRows(db, "agent_pending_decisions", [
        { id: "d1", task_id: "t1", payload: "{}", ...t },
      ]);
      await insertRows(db, "agent_terminal_states", [
        { task_id: "t1", payload: "{}", completed_at: 1 },
      ]);
      await insertRows(db, "agent_research_sessions", [
        { research_session_id: "s1", task_id: "t1", conversation_id: "c1", ...t, updated_at: 1 },
      ]);
      await insertRows(db, "agent_research_state", [
        { research_session_id: "s1", question_id: "q", updated_at: 1 },
      ]);
      await insertRows(db, "agent_evidence", [
        {
          id: "e1",
          research_session_id: "s1",
          conversation_id: "c1",
          source_type: "book",
          payload: "{}",
          candidate_ref: "a1",
          ...t,
        },
      ]);
      await insertRows(db, "agent_research_transcript", [
        {
          research_session_id: "s1",
          turn_index: 0,
          ordinal: 0,
          kind: "assistant",
          payload: "{}",
          ...t,
        },
      ]);
      await insertRows(db, "agent_search_attempts", [
        {
          action_id: "a1",
          research_session_id: "s1",
          turn_index: 0,
          tool: "web",
          query: "q",
          query_fingerprint: "f",
          status: "completed",
          ...t,
          updated_at: 1,
        },
      ]);
      await insertRows(db, "agent_search_candidates", [
        {
          candidate_ref: "a1",
          action_id: "a1",
          research_session_id: "s1",
          source_type: "web",
          snippet: "s",
          source_facts: "{}",
          alias_ordinal: 1,
          ...t,
        },
      ]);
      await insertRows(db, "agent_tool_traces", [
        {
          tool_call_id: "tc1",
          research_session_id: "s1",
          tool_name: "t",
          args: "{}",
          result: "{}",
          evidence_aliases: "[]",
          ...t,
        },
      ]);
      await insertRows(db, "chat_evidence", [
        {
          conversation_id: "c1",
          e_id: 1,
          chunk_id: "k",
          source_index: 0,
          quote: "q",
          supports: "s",
          ...t,
        },
      ]);
      await insertRows(db, "chat_evidence_conflicts", [{ conversation_id: "c1", a: 1, b: 2 }]);
      await insertRows(db, "ai_conversations", [
        { id: "m1", conversation_id: "global:main", role: "user", content: "x", ...t },
      ]);
    },
    check: async (db) => {
      const left = (await tableNames(db)).filter((t) =>
        /^(agent_|chat_evidence|ai_conversations)/.test(t),
      );
      expect(left).toEqual([]);
    },
  },
  {
    version: 101,
    behaviour: "takes the time a book was added as its first opening when none is stored",
    arrange: (db) =>
      insertRows(db, "books", [
        book("b1", { created_at: 5 }),
        book("b2", { created_at: 5, first_opened_at: 9 }),
      ]),
    check: async (db) =>
      expect(await column(db, "SELECT first_opened_at FROM books ORDER BY id")).toEqual([5, 9]),
  },
];

describe("data migrations", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  test.each(cases)("v$version $behaviour", async ({ version, arrange, check }) => {
    const db = await freshDatabase();
    open.push(db);
    await runMigrations(db, migrationsThrough(versionBefore(version)));
    await arrange(db);
    await runMigrations(db, migrationsThrough(version));
    await check(db);
  });
});
