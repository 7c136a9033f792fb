// The full-text index, reading-index columns, the single global conversation, and the first
// canvas document tables.
import type { SchemaMigration } from "../types";
import { NOW_MS } from "./sql-fragments";

export const MIGRATIONS_V056_V079: SchemaMigration[] = [
  {
    version: 56,
    sql: "CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(tokens, chunk_id UNINDEXED, book_id UNINDEXED);",
  },
  {
    version: 57,
    sql: "ALTER TABLE paragraph_chunks ADD COLUMN context_text TEXT;",
  },
  {
    version: 58,
    sql: "ALTER TABLE agent_search_candidates ADD COLUMN origin TEXT;",
  },
  {
    version: 59,
    sql: "ALTER TABLE mm_book_status ADD COLUMN language_backfilled INTEGER NOT NULL DEFAULT 0;",
  },
  {
    version: 60,
    sql: "ALTER TABLE canvas_clusters ADD COLUMN outline_json TEXT;",
  },
  {
    version: 61,
    sql: "UPDATE agent_research_sessions SET status = 'completed' WHERE status = 'complete';",
  },
  {
    version: 62,
    sql: "ALTER TABLE paragraph_chunks ADD COLUMN struct_group_id TEXT;",
  },
  {
    version: 63,
    sql: "UPDATE paragraph_chunks SET context_text = NULL WHERE book_id IN (SELECT id FROM books WHERE language = 'en');",
  },
  {
    version: 64,
    sql: "DELETE FROM chunk_fts;",
  },
  {
    version: 65,
    sql: `ALTER TABLE agent_research_sessions ADD COLUMN closure_reason TEXT;
ALTER TABLE agent_research_sessions ADD COLUMN submission_origin TEXT;`,
  },
  {
    version: 66,
    sql: "ALTER TABLE agent_search_candidates ADD COLUMN context_note TEXT;",
  },
  {
    version: 67,
    sql: "ALTER TABLE agent_search_attempts ADD COLUMN gap_fingerprint TEXT;",
  },
  {
    // Folds every conversation into 'global:main', keeping the old ids in legacy_conversation_id.
    version: 68,
    sql: `PRAGMA foreign_keys = OFF;
BEGIN IMMEDIATE;
ALTER TABLE ai_conversations ADD COLUMN env TEXT;
ALTER TABLE ai_conversations ADD COLUMN legacy_conversation_id TEXT;
UPDATE ai_conversations SET legacy_conversation_id = conversation_id;
UPDATE ai_conversations SET conversation_id = 'global:main';
INSERT OR IGNORE INTO agent_conversations (id, scope_kind, scope_id, created_at, updated_at)
  VALUES ('global:main', NULL, NULL, ${NOW_MS}, ${NOW_MS});
ALTER TABLE agent_messages ADD COLUMN legacy_conversation_id TEXT;
UPDATE agent_messages SET legacy_conversation_id = conversation_id;
UPDATE agent_messages SET conversation_id = 'global:main';
UPDATE agent_tasks SET conversation_id = 'global:main';
UPDATE agent_research_sessions SET conversation_id = 'global:main';
UPDATE agent_evidence SET conversation_id = 'global:main' WHERE conversation_id IS NOT NULL;
DELETE FROM agent_rolling_summaries;
DELETE FROM agent_conversations WHERE id <> 'global:main';
UPDATE schema_version SET version = 68;
COMMIT;
PRAGMA foreign_keys = ON;`,
  },
  {
    version: 69,
    sql: "ALTER TABLE agent_messages ADD COLUMN env TEXT;",
  },
  {
    version: 70,
    sql: `ALTER TABLE agent_conversations ADD COLUMN title TEXT;
ALTER TABLE agent_conversations ADD COLUMN last_active_at INTEGER;`,
  },
  {
    version: 71,
    sql: "ALTER TABLE agent_messages ADD COLUMN scope TEXT;",
  },
  {
    version: 72,
    sql: `CREATE TABLE IF NOT EXISTS agent_tool_traces (
  tool_call_id TEXT PRIMARY KEY,
  research_session_id TEXT NOT NULL,
  tool_name TEXT NOT NULL,
  args TEXT NOT NULL,
  result TEXT NOT NULL,
  evidence_aliases TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_tool_traces_session ON agent_tool_traces(research_session_id);
CREATE INDEX IF NOT EXISTS idx_agent_tool_traces_created ON agent_tool_traces(created_at);`,
  },
  {
    version: 73,
    sql: "ALTER TABLE ai_conversations ADD COLUMN imported_books TEXT;",
  },
  {
    version: 74,
    sql: "ALTER TABLE canvas_clusters ADD COLUMN node_kind TEXT NOT NULL DEFAULT 'claim';",
  },
  {
    version: 75,
    sql: `CREATE TABLE IF NOT EXISTS canvas_materials (
  id TEXT PRIMARY KEY,
  cluster_id TEXT NOT NULL,
  content TEXT NOT NULL,
  role TEXT,
  source_message_id TEXT,
  origin TEXT,
  order_index REAL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_canvas_materials_cluster ON canvas_materials(cluster_id);`,
  },
  {
    version: 76,
    sql: `ALTER TABLE canvas_islands ADD COLUMN order_index REAL;
ALTER TABLE canvas_islands ADD COLUMN kind TEXT NOT NULL DEFAULT 'chapter';`,
  },
  {
    version: 77,
    sql: `CREATE TABLE IF NOT EXISTS canvas_change_sets (
  id TEXT PRIMARY KEY,
  task_id TEXT,
  topic_id TEXT NOT NULL,
  status TEXT NOT NULL,
  based_on_version INTEGER NOT NULL DEFAULT 0,
  source_message_ids TEXT,
  summary_json TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS canvas_change_ops (
  change_set_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  op_type TEXT NOT NULL,
  target_id TEXT,
  payload_json TEXT,
  risk TEXT,
  reason TEXT,
  status TEXT NOT NULL,
  applied_result_json TEXT,
  PRIMARY KEY (change_set_id, seq)
);
CREATE INDEX IF NOT EXISTS idx_canvas_change_ops_set ON canvas_change_ops(change_set_id);`,
  },
  {
    version: 78,
    sql: "ALTER TABLE projects ADD COLUMN outline_version INTEGER NOT NULL DEFAULT 0;",
  },
  {
    version: 79,
    sql: "ALTER TABLE ai_conversations ADD COLUMN outline_change TEXT;",
  },
];
