// Canvases anchored to a book or to a project (a topic's canvas), the project tables, and
// the removal of the older mind-map and knowledge-graph tables.
import type { SchemaMigration } from "../types";
import { ANCHOR_CHECK, NOW_MS } from "./sql-fragments";

export const MIGRATIONS_V020_V039: SchemaMigration[] = [
  {
    // Rebuilds the three canvas tables; foreign keys are off so that renaming and dropping the
    // old tables neither cascades nor trips over the references between them.
    version: 20,
    sql: `PRAGMA foreign_keys = OFF;
BEGIN IMMEDIATE;
ALTER TABLE canvas_clusters RENAME TO canvas_clusters_old;
ALTER TABLE canvas_nodes RENAME TO canvas_nodes_old;
ALTER TABLE canvas_edges RENAME TO canvas_edges_old;
CREATE TABLE canvas_clusters (
  id TEXT PRIMARY KEY,
  book_id TEXT,
  project_id TEXT,
  source_message_id TEXT,
  source_quote TEXT,
  title TEXT,
  cluster_source TEXT NOT NULL DEFAULT 'ai',
  position_x REAL NOT NULL DEFAULT 0,
  position_y REAL NOT NULL DEFAULT 0,
  position_locked INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  ${ANCHOR_CHECK}
);
INSERT INTO canvas_clusters (id, book_id, source_message_id, source_quote, title, cluster_source, position_x, position_y, position_locked, created_at)
  SELECT id, book_id, source_message_id, source_quote, title, cluster_source, position_x, position_y, position_locked, created_at
  FROM canvas_clusters_old;
CREATE TABLE canvas_nodes (
  id TEXT PRIMARY KEY,
  book_id TEXT,
  project_id TEXT,
  cluster_id TEXT REFERENCES canvas_clusters(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  detail_json TEXT,
  node_source TEXT NOT NULL DEFAULT 'ai',
  position_x REAL NOT NULL DEFAULT 0,
  position_y REAL NOT NULL DEFAULT 0,
  position_locked INTEGER NOT NULL DEFAULT 0,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  derived_from_node_id TEXT,
  created_at INTEGER NOT NULL,
  ${ANCHOR_CHECK}
);
INSERT INTO canvas_nodes (id, book_id, cluster_id, label, detail_json, node_source, position_x, position_y, position_locked, created_at)
  SELECT id, book_id, cluster_id, label, detail_json, node_source, position_x, position_y, position_locked, created_at
  FROM canvas_nodes_old;
CREATE TABLE canvas_edges (
  id TEXT PRIMARY KEY,
  book_id TEXT,
  project_id TEXT,
  source_node_id TEXT NOT NULL,
  target_node_id TEXT NOT NULL,
  source_kind TEXT NOT NULL DEFAULT 'node',
  target_kind TEXT NOT NULL DEFAULT 'node',
  relationship_label TEXT,
  relationship_type TEXT,
  evidence_quote TEXT,
  edge_source TEXT NOT NULL DEFAULT 'batch',
  is_deleted INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  ${ANCHOR_CHECK}
);
INSERT INTO canvas_edges (id, book_id, source_node_id, target_node_id, source_kind, target_kind, relationship_label, relationship_type, evidence_quote, edge_source, created_at)
  SELECT id, book_id, source_node_id, target_node_id, source_kind, target_kind, relationship_label, relationship_type, evidence_quote, edge_source, created_at
  FROM canvas_edges_old;
DROP TABLE canvas_clusters_old;
DROP TABLE canvas_nodes_old;
DROP TABLE canvas_edges_old;
CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  source_topic_id TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE project_books (
  project_id TEXT NOT NULL,
  book_id TEXT NOT NULL,
  added_at INTEGER NOT NULL,
  PRIMARY KEY (project_id, book_id)
);
CREATE TABLE canvas_layout (
  scope_kind TEXT NOT NULL,
  scope_id TEXT NOT NULL,
  target_kind TEXT NOT NULL,
  target_id TEXT NOT NULL,
  x REAL NOT NULL,
  y REAL NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (scope_kind, scope_id, target_kind, target_id)
);
CREATE TABLE project_node_overrides (
  project_id TEXT NOT NULL,
  original_node_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  replacement_node_id TEXT,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (project_id, original_node_id)
);
CREATE TABLE synthesis_sources (
  synth_node_id TEXT NOT NULL,
  book_id TEXT NOT NULL,
  PRIMARY KEY (synth_node_id, book_id)
);
CREATE INDEX idx_canvas_nodes_book_live ON canvas_nodes(book_id, is_deleted);
CREATE INDEX idx_canvas_nodes_project ON canvas_nodes(project_id);
CREATE INDEX idx_canvas_nodes_cluster ON canvas_nodes(cluster_id);
CREATE INDEX idx_canvas_clusters_book ON canvas_clusters(book_id);
CREATE INDEX idx_canvas_clusters_project ON canvas_clusters(project_id);
CREATE INDEX idx_canvas_edges_book ON canvas_edges(book_id);
CREATE INDEX idx_canvas_edges_project ON canvas_edges(project_id);
CREATE INDEX idx_project_books_book ON project_books(book_id);
CREATE INDEX idx_synthesis_sources_book ON synthesis_sources(book_id);
UPDATE schema_version SET version = 20;
COMMIT;
PRAGMA foreign_keys = ON;`,
  },
  {
    version: 21,
    sql: `ALTER TABLE projects ADD COLUMN is_deleted INTEGER NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX idx_projects_topic_live ON projects(source_topic_id) WHERE source_topic_id IS NOT NULL AND is_deleted = 0;`,
  },
  {
    // Everything placed before this version was placed by the user.
    version: 22,
    sql: `ALTER TABLE topics ADD COLUMN source TEXT NOT NULL DEFAULT 'ai';
ALTER TABLE books ADD COLUMN topic_source TEXT NOT NULL DEFAULT 'ai';
UPDATE topics SET source = 'user';
UPDATE books SET topic_source = 'user' WHERE topic_id IS NOT NULL;`,
  },
  {
    version: 23,
    sql: `CREATE TABLE IF NOT EXISTS project_node_inclusions (
  project_id TEXT NOT NULL,
  book_id TEXT NOT NULL,
  target_kind TEXT NOT NULL,
  target_id TEXT NOT NULL,
  added_at INTEGER NOT NULL,
  PRIMARY KEY (project_id, target_kind, target_id)
);
CREATE INDEX IF NOT EXISTS idx_pni_project ON project_node_inclusions(project_id);
INSERT OR IGNORE INTO project_node_inclusions (project_id, book_id, target_kind, target_id, added_at)
  SELECT pb.project_id, n.book_id, 'node', n.id, ${NOW_MS}
  FROM project_books pb JOIN canvas_nodes n ON n.book_id = pb.book_id
  WHERE n.is_deleted = 0;
INSERT OR IGNORE INTO project_node_inclusions (project_id, book_id, target_kind, target_id, added_at)
  SELECT pb.project_id, c.book_id, 'cluster', c.id, ${NOW_MS}
  FROM project_books pb JOIN canvas_clusters c ON c.book_id = pb.book_id
  WHERE c.is_deleted = 0;`,
  },
  {
    version: 24,
    sql: `ALTER TABLE canvas_nodes ADD COLUMN node_type TEXT NOT NULL DEFAULT 'concept';
ALTER TABLE canvas_nodes ADD COLUMN content_book_id TEXT;
CREATE INDEX IF NOT EXISTS idx_canvas_nodes_content_book ON canvas_nodes(content_book_id);`,
  },
  {
    // The link table goes before the nodes it references: dropping a table deletes its rows first.
    version: 25,
    sql: `DROP INDEX IF EXISTS idx_node_sentences_node;
DROP TABLE IF EXISTS node_sentences;
DROP INDEX IF EXISTS idx_mm_nodes_book_deleted;
DROP INDEX IF EXISTS idx_mm_nodes_chapter;
DROP TABLE IF EXISTS mm_nodes;`,
  },
  {
    version: 26,
    sql: `ALTER TABLE canvas_nodes ADD COLUMN birth_batch_id TEXT;
ALTER TABLE canvas_nodes ADD COLUMN merge_group_id TEXT;
ALTER TABLE canvas_nodes ADD COLUMN merge_is_primary INTEGER NOT NULL DEFAULT 0;
UPDATE canvas_nodes SET birth_batch_id = cluster_id;
CREATE INDEX IF NOT EXISTS idx_canvas_nodes_merge_group ON canvas_nodes(merge_group_id);
CREATE INDEX IF NOT EXISTS idx_canvas_nodes_birth_batch ON canvas_nodes(birth_batch_id);`,
  },
  {
    version: 27,
    sql: `CREATE TABLE IF NOT EXISTS canvas_merge_suggestions (
  id TEXT PRIMARY KEY,
  book_id TEXT,
  project_id TEXT,
  existing_node_id TEXT NOT NULL,
  new_node_id TEXT NOT NULL,
  verdict TEXT NOT NULL,
  action TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  merge_group_id TEXT,
  dup_blocks TEXT,
  created_at INTEGER NOT NULL,
  ${ANCHOR_CHECK}
);
CREATE INDEX IF NOT EXISTS idx_canvas_merge_sugg_book ON canvas_merge_suggestions(book_id, status);`,
  },
  {
    version: 28,
    sql: `ALTER TABLE canvas_clusters ADD COLUMN source_book_id TEXT;
UPDATE canvas_clusters
  SET source_book_id = (SELECT c.book_id FROM ai_conversations c WHERE c.id = canvas_clusters.source_message_id)
  WHERE source_book_id IS NULL AND source_message_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_canvas_clusters_source_book ON canvas_clusters(source_book_id);`,
  },
  {
    version: 29,
    sql: `ALTER TABLE books ADD COLUMN media_path TEXT;
CREATE TABLE IF NOT EXISTS transcript_segments (
  book_id TEXT NOT NULL REFERENCES books(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  start_ms INTEGER NOT NULL,
  end_ms INTEGER NOT NULL,
  text TEXT NOT NULL,
  clean_text TEXT,
  paragraph INTEGER,
  PRIMARY KEY (book_id, idx)
);
CREATE INDEX IF NOT EXISTS idx_transcript_segments_book ON transcript_segments(book_id);`,
  },
  {
    // Moves book-derived concept content of topic canvases back to its book's canvas. The engine
    // sets the version after COMMIT, so every step stays safe to run a second time.
    version: 30,
    sql: `BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS project_included_books (
  project_id TEXT NOT NULL,
  book_id TEXT NOT NULL,
  added_at INTEGER NOT NULL,
  PRIMARY KEY (project_id, book_id)
);
CREATE INDEX IF NOT EXISTS idx_pib_project ON project_included_books(project_id);
CREATE TEMP TABLE IF NOT EXISTS _mig_cluster AS
  SELECT c.id AS cluster_id, c.project_id AS old_project_id, c.source_book_id AS book_id
  FROM canvas_clusters c
  WHERE c.is_deleted = 0 AND c.project_id IS NOT NULL
    AND EXISTS (SELECT 1 FROM books b WHERE b.id = c.source_book_id);
CREATE TEMP TABLE IF NOT EXISTS _mig_node AS
  SELECT n.id AS node_id, mc.book_id AS book_id, mc.old_project_id AS old_project_id
  FROM canvas_nodes n JOIN _mig_cluster mc ON mc.cluster_id = n.cluster_id
  WHERE n.is_deleted = 0 AND n.project_id IS NOT NULL AND n.node_type = 'concept';
CREATE TEMP TABLE IF NOT EXISTS _mig_edge AS
  SELECT e.id AS edge_id, s.book_id AS book_id
  FROM canvas_edges e
    JOIN _mig_node s ON s.node_id = e.source_node_id
    JOIN _mig_node t ON t.node_id = e.target_node_id
  WHERE e.is_deleted = 0 AND e.project_id IS NOT NULL AND s.book_id = t.book_id;
INSERT OR REPLACE INTO canvas_layout (scope_kind, scope_id, target_kind, target_id, x, y, locked)
  SELECT 'book', mc.book_id, 'cluster', mc.cluster_id, l.x, l.y, l.locked
  FROM canvas_layout l JOIN _mig_cluster mc ON mc.old_project_id = l.scope_id AND mc.cluster_id = l.target_id
  WHERE l.scope_kind = 'project' AND l.target_kind = 'cluster';
INSERT OR REPLACE INTO canvas_layout (scope_kind, scope_id, target_kind, target_id, x, y, locked)
  SELECT 'book', mn.book_id, 'node', mn.node_id, l.x, l.y, l.locked
  FROM canvas_layout l JOIN _mig_node mn ON mn.old_project_id = l.scope_id AND mn.node_id = l.target_id
  WHERE l.scope_kind = 'project' AND l.target_kind = 'node';
UPDATE canvas_clusters
  SET book_id = (SELECT mc.book_id FROM _mig_cluster mc WHERE mc.cluster_id = canvas_clusters.id), project_id = NULL
  WHERE id IN (SELECT cluster_id FROM _mig_cluster);
UPDATE canvas_nodes
  SET book_id = (SELECT mn.book_id FROM _mig_node mn WHERE mn.node_id = canvas_nodes.id), project_id = NULL
  WHERE id IN (SELECT node_id FROM _mig_node);
UPDATE canvas_edges
  SET book_id = (SELECT me.book_id FROM _mig_edge me WHERE me.edge_id = canvas_edges.id), project_id = NULL
  WHERE id IN (SELECT edge_id FROM _mig_edge);
INSERT OR IGNORE INTO project_included_books (project_id, book_id, added_at)
  SELECT project_id, book_id, ${NOW_MS} FROM project_books;
DROP TABLE _mig_cluster;
DROP TABLE _mig_node;
DROP TABLE _mig_edge;
COMMIT;`,
  },
  {
    version: 31,
    sql: `ALTER TABLE canvas_edges ADD COLUMN source_handle TEXT;
ALTER TABLE canvas_edges ADD COLUMN target_handle TEXT;`,
  },
  {
    version: 32,
    sql: `CREATE TABLE IF NOT EXISTS canvas_node_sources (
  node_id TEXT NOT NULL,
  book_id TEXT NOT NULL,
  quote TEXT NOT NULL DEFAULT '',
  cfi TEXT,
  seq INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (node_id, seq)
);
CREATE INDEX IF NOT EXISTS idx_cns_node ON canvas_node_sources(node_id, seq);
CREATE INDEX IF NOT EXISTS idx_cns_book ON canvas_node_sources(book_id);`,
  },
  {
    version: 33,
    sql: "ALTER TABLE transcript_segments ADD COLUMN speaker_id INTEGER;",
  },
  {
    version: 34,
    sql: `ALTER TABLE canvas_clusters ADD COLUMN parent_cluster_id TEXT;
CREATE INDEX IF NOT EXISTS idx_canvas_clusters_parent ON canvas_clusters(parent_cluster_id);`,
  },
  {
    version: 35,
    sql: `PRAGMA foreign_keys = OFF;
BEGIN IMMEDIATE;
DROP TABLE IF EXISTS kg_node_embeddings;
DROP TABLE IF EXISTS kg_node_sources;
DROP TABLE IF EXISTS kg_relation_sources;
DROP TABLE IF EXISTS kg_relations;
DROP TABLE IF EXISTS kg_nodes;
DROP TABLE IF EXISTS book_kg_edges;
DROP TABLE IF EXISTS book_kg_nodes;
DROP TABLE IF EXISTS book_kg_meta;
UPDATE schema_version SET version = 35;
COMMIT;
PRAGMA foreign_keys = ON;`,
  },
  {
    version: 36,
    sql: `CREATE TABLE IF NOT EXISTS canvas_islands (
  id TEXT PRIMARY KEY,
  book_id TEXT,
  project_id TEXT,
  title TEXT NOT NULL DEFAULT '',
  position_x REAL NOT NULL DEFAULT 0,
  position_y REAL NOT NULL DEFAULT 0,
  position_locked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  ${ANCHOR_CHECK}
);
CREATE INDEX IF NOT EXISTS idx_canvas_islands_book ON canvas_islands(book_id);
CREATE INDEX IF NOT EXISTS idx_canvas_islands_project ON canvas_islands(project_id);
ALTER TABLE canvas_clusters ADD COLUMN island_id TEXT;
CREATE INDEX IF NOT EXISTS idx_canvas_clusters_island ON canvas_clusters(island_id);`,
  },
  {
    version: 37,
    sql: "ALTER TABLE canvas_islands ADD COLUMN title_locked INTEGER NOT NULL DEFAULT 0;",
  },
  {
    version: 38,
    sql: `ALTER TABLE canvas_clusters ADD COLUMN headline TEXT;
ALTER TABLE canvas_clusters ADD COLUMN archetype TEXT;
ALTER TABLE canvas_nodes ADD COLUMN slot TEXT;
ALTER TABLE canvas_nodes ADD COLUMN order_index INTEGER;`,
  },
  {
    version: 39,
    sql: "ALTER TABLE canvas_clusters ADD COLUMN card_expanded INTEGER NOT NULL DEFAULT 0;",
  },
];
