// Canvas documents and assets, the topic outline, the presentation layer, the knowledge-base
// page state, the removal of the assistant tables, and the feeds with their inbox's index.
import type { SchemaMigration } from "../types";

export const MIGRATIONS_V081_V104: SchemaMigration[] = [
  {
    version: 81,
    sql: "ALTER TABLE canvas_materials ADD COLUMN block_json TEXT;",
  },
  {
    version: 82,
    sql: `CREATE TABLE IF NOT EXISTS canvas_articles (
  id TEXT PRIMARY KEY,
  topic_id TEXT NOT NULL,
  island_id TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'generating',
  instruction TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (topic_id, island_id)
);
CREATE INDEX IF NOT EXISTS idx_canvas_articles_topic ON canvas_articles(topic_id);`,
  },
  {
    version: 83,
    sql: `CREATE TABLE IF NOT EXISTS canvas_cards (
  id TEXT PRIMARY KEY,
  scope_kind TEXT NOT NULL,
  scope_id TEXT NOT NULL,
  x REAL NOT NULL DEFAULT 0,
  y REAL NOT NULL DEFAULT 0,
  title TEXT NOT NULL DEFAULT '',
  doc_json TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_canvas_cards_scope ON canvas_cards(scope_kind, scope_id);`,
  },
  {
    version: 84,
    sql: `CREATE TABLE IF NOT EXISTS canvas_components (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  height INTEGER NOT NULL DEFAULT 160,
  fields_json TEXT NOT NULL DEFAULT '[]',
  body TEXT NOT NULL,
  source TEXT NOT NULL,
  created_at INTEGER NOT NULL
);`,
  },
  {
    version: 85,
    sql: `CREATE TABLE IF NOT EXISTS canvas_templates (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  slot_model TEXT NOT NULL DEFAULT 'list',
  source TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);`,
  },
  {
    version: 86,
    sql: `CREATE TABLE IF NOT EXISTS canvas_regions (
  id TEXT PRIMARY KEY,
  scope_kind TEXT NOT NULL,
  scope_id TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  slot_model TEXT NOT NULL DEFAULT 'list',
  source TEXT NOT NULL DEFAULT '',
  x REAL NOT NULL DEFAULT 0,
  y REAL NOT NULL DEFAULT 0,
  params_json TEXT NOT NULL DEFAULT '{}',
  slots_json TEXT NOT NULL DEFAULT '[]',
  rows INTEGER NOT NULL DEFAULT 1,
  cols INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_canvas_regions_scope ON canvas_regions(scope_kind, scope_id);`,
  },
  {
    version: 88,
    sql: `CREATE TABLE IF NOT EXISTS canvas_card_media (
  id TEXT PRIMARY KEY,
  card_id TEXT NOT NULL,
  hash TEXT NOT NULL,
  kind TEXT NOT NULL,
  ext TEXT NOT NULL,
  mime TEXT NOT NULL DEFAULT '',
  file_name TEXT NOT NULL DEFAULT '',
  size INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_canvas_card_media_dedup ON canvas_card_media(card_id, hash);
CREATE INDEX IF NOT EXISTS idx_canvas_card_media_card ON canvas_card_media(card_id);`,
  },
  {
    version: 89,
    sql: "ALTER TABLE canvas_cards ADD COLUMN collapsed INTEGER NOT NULL DEFAULT 0;",
  },
  {
    version: 90,
    sql: `CREATE TABLE IF NOT EXISTS outline_nodes (
  id TEXT PRIMARY KEY,
  topic_id TEXT NOT NULL,
  parent_id TEXT NULL REFERENCES outline_nodes(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  text TEXT NOT NULL DEFAULT '',
  body TEXT NULL,
  confidence TEXT NULL,
  attrs_json TEXT NOT NULL DEFAULT '{}',
  source_kind TEXT NULL,
  source_chunk_id TEXT NULL,
  source_label TEXT NOT NULL DEFAULT '',
  canvas_region_id TEXT NULL,
  canvas_card_id TEXT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_outline_nodes_topic ON outline_nodes(topic_id);
CREATE INDEX IF NOT EXISTS idx_outline_nodes_parent ON outline_nodes(parent_id);
CREATE TABLE IF NOT EXISTS outline_links (
  id TEXT PRIMARY KEY,
  topic_id TEXT NOT NULL,
  a_node_id TEXT NOT NULL REFERENCES outline_nodes(id) ON DELETE CASCADE,
  b_node_id TEXT NOT NULL REFERENCES outline_nodes(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_outline_links_topic ON outline_links(topic_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_outline_links_pair ON outline_links(a_node_id, b_node_id, kind);
CREATE TABLE IF NOT EXISTS outline_versions (
  id TEXT PRIMARY KEY,
  topic_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  author TEXT NOT NULL,
  ops_json TEXT NOT NULL DEFAULT '[]',
  snapshot_json TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_outline_versions_seq ON outline_versions(topic_id, seq);`,
  },
  {
    version: 91,
    sql: `CREATE TABLE IF NOT EXISTS canvas_presentations (
  topic_id TEXT PRIMARY KEY,
  version INTEGER NOT NULL DEFAULT 0 CHECK (version >= 0),
  last_plan_id TEXT NULL,
  last_plan_hash TEXT NULL,
  outline_version INTEGER NOT NULL CHECK (outline_version >= 1),
  last_note TEXT NOT NULL,
  catalog_version INTEGER NOT NULL CHECK (catalog_version >= 1),
  updated_at INTEGER NOT NULL CHECK (updated_at >= 0)
);
CREATE TABLE IF NOT EXISTS canvas_presentation_bindings (
  topic_id TEXT NOT NULL,
  entity_type TEXT NOT NULL CHECK (entity_type IN ('region', 'card', 'block')),
  entity_id TEXT NOT NULL,
  parent_entity_id TEXT NULL,
  outline_node_ids_json TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(outline_node_ids_json) AND json_type(outline_node_ids_json) = 'array'),
  plan_block_key TEXT NULL,
  content_mode TEXT NULL CHECK (content_mode IS NULL OR content_mode IN ('auto', 'overridden', 'suppressed', 'detached')),
  last_outline_version INTEGER NOT NULL CHECK (last_outline_version >= 1),
  created_at INTEGER NOT NULL CHECK (created_at >= 0),
  updated_at INTEGER NOT NULL CHECK (updated_at >= 0),
  PRIMARY KEY (entity_type, entity_id),
  CHECK (
    (entity_type = 'region' AND parent_entity_id IS NULL AND plan_block_key IS NULL AND content_mode IS NULL AND json_array_length(outline_node_ids_json) = 1)
    OR (entity_type = 'card' AND parent_entity_id IS NOT NULL AND plan_block_key IS NULL AND content_mode IS NULL AND json_array_length(outline_node_ids_json) = 1)
    OR (entity_type = 'block' AND parent_entity_id IS NOT NULL AND plan_block_key IS NOT NULL AND content_mode IS NOT NULL)
  )
);
CREATE INDEX IF NOT EXISTS idx_canvas_presentation_bindings_topic ON canvas_presentation_bindings(topic_id);
CREATE UNIQUE INDEX IF NOT EXISTS idx_canvas_presentation_bindings_block_key ON canvas_presentation_bindings(topic_id, parent_entity_id, plan_block_key) WHERE entity_type = 'block';
CREATE TABLE IF NOT EXISTS canvas_presentation_aspects (
  entity_type TEXT NOT NULL CHECK (entity_type IN ('region', 'card', 'block')),
  entity_id TEXT NOT NULL,
  aspect TEXT NOT NULL CHECK (aspect IN ('title', 'layout', 'presentation', 'content', 'component_data', 'lifecycle')),
  locked INTEGER NOT NULL DEFAULT 0 CHECK (locked IN (0, 1)),
  last_ai_hash TEXT NULL,
  last_ai_value_json TEXT NULL CHECK (last_ai_value_json IS NULL OR json_valid(last_ai_value_json)),
  updated_at INTEGER NOT NULL CHECK (updated_at >= 0),
  PRIMARY KEY (entity_type, entity_id, aspect)
);
CREATE INDEX IF NOT EXISTS idx_canvas_presentation_aspects_entity ON canvas_presentation_aspects(entity_type, entity_id);`,
  },
  {
    version: 92,
    sql: `DELETE FROM canvas_presentation_bindings
  WHERE json_array_length(outline_node_ids_json) > 0
    AND NOT EXISTS (
      SELECT 1 FROM json_each(canvas_presentation_bindings.outline_node_ids_json) j
        JOIN outline_nodes o ON o.id = j.value
    );
DELETE FROM canvas_presentation_bindings
  WHERE (entity_type = 'region' AND NOT EXISTS (SELECT 1 FROM canvas_regions r WHERE r.id = canvas_presentation_bindings.entity_id))
    OR (entity_type = 'card' AND NOT EXISTS (SELECT 1 FROM canvas_cards c WHERE c.id = canvas_presentation_bindings.entity_id))
    OR (entity_type = 'block' AND NOT EXISTS (SELECT 1 FROM canvas_cards c WHERE c.id = canvas_presentation_bindings.parent_entity_id));
DELETE FROM canvas_presentation_bindings
  WHERE entity_type = 'block'
    AND NOT EXISTS (
      SELECT 1 FROM canvas_presentation_bindings card
        WHERE card.entity_type = 'card' AND card.entity_id = canvas_presentation_bindings.parent_entity_id
    );
DELETE FROM canvas_presentation_aspects
  WHERE NOT EXISTS (
    SELECT 1 FROM canvas_presentation_bindings b
      WHERE b.entity_type = canvas_presentation_aspects.entity_type AND b.entity_id = canvas_presentation_aspects.entity_id
  );`,
  },
  {
    version: 93,
    sql: `CREATE TABLE IF NOT EXISTS canvas_style_presets (
  id TEXT NOT NULL,
  version INTEGER NOT NULL CHECK (version >= 1),
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  tokens_json TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(tokens_json) AND json_type(tokens_json) = 'object'),
  origin TEXT NOT NULL DEFAULT 'user' CHECK (origin IN ('builtin', 'user')),
  status TEXT NOT NULL DEFAULT 'published' CHECK (status IN ('published', 'retired')),
  created_at INTEGER NOT NULL CHECK (created_at >= 0),
  PRIMARY KEY (id, version)
);
CREATE TABLE IF NOT EXISTS canvas_asset_drafts (
  draft_id TEXT PRIMARY KEY,
  asset_kind TEXT NOT NULL CHECK (asset_kind IN ('style_preset', 'template', 'component')),
  asset_id TEXT NOT NULL,
  payload_json TEXT NOT NULL CHECK (json_valid(payload_json)),
  content_hash TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('draft', 'validated', 'previewed', 'needs_user_review', 'published', 'rejected')),
  validation_json TEXT NULL CHECK (validation_json IS NULL OR json_valid(validation_json)),
  approval_token TEXT NULL,
  created_at INTEGER NOT NULL CHECK (created_at >= 0),
  updated_at INTEGER NOT NULL CHECK (updated_at >= 0)
);
CREATE INDEX IF NOT EXISTS idx_canvas_asset_drafts_asset ON canvas_asset_drafts(asset_kind, asset_id);`,
  },
  {
    version: 94,
    sql: `ALTER TABLE canvas_presentations ADD COLUMN canvas_style_json TEXT NULL;
ALTER TABLE canvas_presentation_bindings ADD COLUMN style_ref_json TEXT NULL;`,
  },
  {
    // Widens the two CHECKs (entity type 'canvas', aspect 'style'), which needs a table rebuild.
    version: 95,
    sql: `DROP TABLE IF EXISTS canvas_presentation_aspects_v95;
CREATE TABLE canvas_presentation_aspects_v95 (
  entity_type TEXT NOT NULL CHECK (entity_type IN ('canvas', 'region', 'card', 'block')),
  entity_id TEXT NOT NULL,
  aspect TEXT NOT NULL CHECK (aspect IN ('title', 'layout', 'presentation', 'content', 'component_data', 'style', 'lifecycle')),
  locked INTEGER NOT NULL DEFAULT 0 CHECK (locked IN (0, 1)),
  last_ai_hash TEXT NULL,
  last_ai_value_json TEXT NULL CHECK (last_ai_value_json IS NULL OR json_valid(last_ai_value_json)),
  updated_at INTEGER NOT NULL CHECK (updated_at >= 0),
  PRIMARY KEY (entity_type, entity_id, aspect)
);
INSERT INTO canvas_presentation_aspects_v95 (entity_type, entity_id, aspect, locked, last_ai_hash, last_ai_value_json, updated_at)
  SELECT entity_type, entity_id, aspect, locked, last_ai_hash, last_ai_value_json, updated_at FROM canvas_presentation_aspects;
DROP TABLE canvas_presentation_aspects;
ALTER TABLE canvas_presentation_aspects_v95 RENAME TO canvas_presentation_aspects;
CREATE INDEX IF NOT EXISTS idx_canvas_presentation_aspects_entity ON canvas_presentation_aspects(entity_type, entity_id);`,
  },
  {
    version: 96,
    sql: `ALTER TABLE canvas_components ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE canvas_components ADD COLUMN origin TEXT NOT NULL DEFAULT 'user';
ALTER TABLE canvas_templates ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE canvas_templates ADD COLUMN origin TEXT NOT NULL DEFAULT 'user';`,
  },
  {
    version: 97,
    sql: `ALTER TABLE canvas_components ADD COLUMN status TEXT NOT NULL DEFAULT 'published';
ALTER TABLE canvas_templates ADD COLUMN status TEXT NOT NULL DEFAULT 'published';`,
  },
  {
    version: 98,
    sql: `CREATE TABLE IF NOT EXISTS wiki_page_state (
  root TEXT NOT NULL,
  rel TEXT NOT NULL,
  last_seen_hash TEXT NOT NULL,
  edited_by_user INTEGER NOT NULL DEFAULT 0,
  edited_by_ai INTEGER NOT NULL DEFAULT 0,
  review_snapshot TEXT NULL,
  reviewed_at INTEGER NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (root, rel)
);`,
  },
  {
    // Children before parents: with foreign keys on, dropping a table first deletes its rows.
    version: 99,
    sql: `DROP TABLE IF EXISTS agent_search_candidates;
DROP TABLE IF EXISTS agent_search_attempts;
DROP TABLE IF EXISTS agent_research_transcript;
DROP TABLE IF EXISTS agent_research_state;
DROP TABLE IF EXISTS agent_evidence;
DROP TABLE IF EXISTS agent_tool_traces;
DROP TABLE IF EXISTS agent_research_sessions;
DROP TABLE IF EXISTS agent_messages;
DROP TABLE IF EXISTS agent_rolling_summaries;
DROP TABLE IF EXISTS agent_tasks;
DROP TABLE IF EXISTS agent_operations;
DROP TABLE IF EXISTS agent_pending_decisions;
DROP TABLE IF EXISTS agent_terminal_states;
DROP TABLE IF EXISTS agent_conversations;
DROP TABLE IF EXISTS chat_evidence_conflicts;
DROP TABLE IF EXISTS chat_evidence;
DROP TABLE IF EXISTS ai_conversations;`,
  },
  {
    version: 100,
    sql: "ALTER TABLE books ADD COLUMN first_opened_at INTEGER;",
  },
  {
    version: 101,
    sql: "UPDATE books SET first_opened_at = created_at WHERE first_opened_at IS NULL;",
  },
  {
    version: 102,
    sql: `CREATE TABLE IF NOT EXISTS feeds (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  url TEXT NOT NULL UNIQUE,
  site_url TEXT,
  icon_data_url TEXT,
  interval_min INTEGER NOT NULL DEFAULT 60,
  enabled INTEGER NOT NULL DEFAULT 1,
  etag TEXT,
  last_modified TEXT,
  last_fetched_at INTEGER,
  last_error TEXT,
  fail_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS feed_items (
  id TEXT PRIMARY KEY,
  feed_id TEXT NOT NULL REFERENCES feeds(id) ON DELETE CASCADE,
  guid TEXT NOT NULL,
  title TEXT NOT NULL,
  link TEXT,
  summary TEXT,
  content_html TEXT,
  published_at INTEGER,
  fetched_at INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'unseen',
  saved_book_id TEXT,
  UNIQUE (feed_id, guid)
);
CREATE INDEX IF NOT EXISTS idx_feed_items_status_fetched ON feed_items(status, fetched_at);
CREATE INDEX IF NOT EXISTS idx_feed_items_feed ON feed_items(feed_id, published_at DESC);`,
  },
  {
    version: 103,
    sql: "ALTER TABLE books ADD COLUMN feed_id TEXT;",
  },
  {
    // The inbox's order, newest first, and its status filter read from the index alone: its
    // newest entries are found without sorting the table.
    version: 104,
    sql: "CREATE INDEX IF NOT EXISTS idx_feed_items_inbox ON feed_items(COALESCE(published_at, fetched_at) DESC, status, fetched_at);",
  },
];
