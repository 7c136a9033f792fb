// Cluster details, the assistant's conversation and research tables (all dropped again by
// version 99), and the re-keying of conversations from books to conversation ids.
import type { SchemaMigration } from "../types";

const V47_CHAT_EVIDENCE = `CREATE TABLE chat_evidence (
  conversation_book_id TEXT NOT NULL,
  e_id INTEGER NOT NULL,
  chunk_id TEXT NOT NULL,
  source_index INTEGER NOT NULL,
  quote TEXT NOT NULL,
  supports TEXT NOT NULL,
  evidence_book_id TEXT,
  book_title TEXT,
  chapter_title TEXT,
  cfi_start TEXT NOT NULL DEFAULT '',
  cfi_end TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  PRIMARY KEY (conversation_book_id, e_id)
);
CREATE TABLE chat_evidence_conflicts (
  conversation_book_id TEXT NOT NULL,
  a INTEGER NOT NULL,
  b INTEGER NOT NULL,
  note TEXT,
  PRIMARY KEY (conversation_book_id, a, b)
);
CREATE INDEX idx_chat_evidence_conv ON chat_evidence(conversation_book_id, e_id);`;

const V50_AGENT_TABLES = `CREATE TABLE IF NOT EXISTS agent_conversations (
  id TEXT PRIMARY KEY,
  scope_kind TEXT,
  scope_id TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS agent_messages (
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL REFERENCES agent_conversations(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('user','assistant')),
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_messages_conv ON agent_messages(conversation_id, created_at);
CREATE TABLE IF NOT EXISTS agent_rolling_summaries (
  conversation_id TEXT PRIMARY KEY REFERENCES agent_conversations(id) ON DELETE CASCADE,
  version INTEGER NOT NULL DEFAULT 0,
  summary_schema_version INTEGER NOT NULL,
  summarizer_version TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'current' CHECK (status IN ('current','stale','rebuilding','failed')),
  covered_through_message_id TEXT NOT NULL DEFAULT '',
  source_hash TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL DEFAULT '{}',
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS agent_tasks (
  task_id TEXT PRIMARY KEY,
  run_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  request TEXT NOT NULL,
  contract TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_tasks_conv ON agent_tasks(conversation_id);
CREATE TABLE IF NOT EXISTS agent_operations (
  operation_id TEXT PRIMARY KEY,
  idempotency_key TEXT NOT NULL,
  task_id TEXT NOT NULL,
  run_id TEXT NOT NULL,
  phase TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('running','completed')),
  attempt INTEGER NOT NULL DEFAULT 0,
  result TEXT,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_operations_task ON agent_operations(task_id);
CREATE TABLE IF NOT EXISTS agent_pending_decisions (
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  resolved_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_pending_task ON agent_pending_decisions(task_id, created_at);
CREATE TABLE IF NOT EXISTS agent_research_sessions (
  research_session_id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL REFERENCES agent_conversations(id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active','complete','blocked','cancelled')),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_research_sessions_task ON agent_research_sessions(task_id);
CREATE TABLE IF NOT EXISTS agent_research_state (
  research_session_id TEXT NOT NULL REFERENCES agent_research_sessions(research_session_id) ON DELETE CASCADE,
  question_id TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending','in_progress','resolved','blocked')),
  attempt_history TEXT NOT NULL DEFAULT '[]',
  normalized_result TEXT,
  evidence_ids TEXT NOT NULL DEFAULT '[]',
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (research_session_id, question_id)
);
CREATE TABLE IF NOT EXISTS agent_evidence (
  id TEXT PRIMARY KEY,
  research_session_id TEXT REFERENCES agent_research_sessions(research_session_id) ON DELETE CASCADE,
  conversation_id TEXT REFERENCES agent_conversations(id) ON DELETE CASCADE,
  question_id TEXT NOT NULL,
  source_type TEXT NOT NULL CHECK (source_type IN ('book','web')),
  relation TEXT NOT NULL CHECK (relation IN ('supports','contradicts')),
  payload TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_evidence_session ON agent_evidence(research_session_id);
CREATE INDEX IF NOT EXISTS idx_agent_evidence_question ON agent_evidence(question_id);
CREATE TABLE IF NOT EXISTS agent_terminal_states (
  task_id TEXT PRIMARY KEY,
  payload TEXT NOT NULL,
  completed_at INTEGER NOT NULL
);`;

/**
 * The conversation id of a book: its earliest project (ties broken by insertion order),
 * else the book itself.
 */
function conversationIdOf(bookId: string): string {
  return `COALESCE('project:' || (SELECT pb.project_id FROM project_books pb WHERE pb.book_id = ${bookId} ORDER BY pb.added_at, pb.rowid LIMIT 1), 'book:' || ${bookId})`;
}

/** Project names held by exactly one project row; only those map "topic:<name>" to the project. */
const UNIQUE_TOPIC_IDS = "SELECT 'topic:' || name FROM projects GROUP BY name HAVING COUNT(*) = 1";

function projectIdForTopicId(column: string): string {
  return `(SELECT 'project:' || p.id FROM projects p WHERE 'topic:' || p.name = ${column})`;
}

function renameTopicConversation(table: string): string {
  return `UPDATE ${table} SET conversation_id = ${projectIdForTopicId(`${table}.conversation_id`)}
  WHERE conversation_id IN (${UNIQUE_TOPIC_IDS});`;
}

export const MIGRATIONS_V041_V054: SchemaMigration[] = [
  {
    version: 41,
    sql: "ALTER TABLE canvas_clusters ADD COLUMN loop_note TEXT;",
  },
  {
    version: 42,
    sql: `CREATE TABLE IF NOT EXISTS cluster_embeddings (
  cluster_id TEXT PRIMARY KEY REFERENCES canvas_clusters(id) ON DELETE CASCADE,
  embedding BLOB NOT NULL,
  dim INTEGER NOT NULL,
  model TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
ALTER TABLE canvas_clusters ADD COLUMN user_edited INTEGER NOT NULL DEFAULT 0;
ALTER TABLE canvas_clusters ADD COLUMN sort_key REAL;`,
  },
  {
    version: 43,
    sql: `CREATE TABLE IF NOT EXISTS cluster_merged_sources (
  cluster_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (cluster_id, message_id)
);
CREATE INDEX IF NOT EXISTS idx_cluster_merged_sources_msg ON cluster_merged_sources(message_id);`,
  },
  {
    // NOT EXISTS rather than NOT IN: a NULL id in the looked-up table would make NOT IN match nothing.
    version: 44,
    sql: `DELETE FROM canvas_node_sources
  WHERE book_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM books b WHERE b.id = canvas_node_sources.book_id);
DELETE FROM cluster_merged_sources
  WHERE NOT EXISTS (SELECT 1 FROM canvas_clusters c WHERE c.id = cluster_merged_sources.cluster_id);`,
  },
  {
    // A title that begins with a line break first loses its leading blank lines: its first
    // line would otherwise be empty, and the whole title with it.
    version: 45,
    sql: `UPDATE books SET title = ltrim(title, char(10, 13, 32))
  WHERE substr(ltrim(title, ' '), 1, 1) IN (char(10), char(13));
UPDATE books
  SET title = TRIM(CASE WHEN instr(title, char(10)) > 0 THEN substr(title, 1, instr(title, char(10)) - 1) ELSE title END)
  WHERE instr(title, char(10)) > 0 OR length(title) > 120;`,
  },
  {
    // An island counts its live top-level clusters and every live cluster below them.
    version: 46,
    sql: `ALTER TABLE canvas_clusters ADD COLUMN collapsed INTEGER NOT NULL DEFAULT 0;
UPDATE canvas_clusters SET collapsed = 1
  WHERE id IN (
    WITH RECURSIVE island_member(id, island_id) AS (
      SELECT id, island_id FROM canvas_clusters
        WHERE parent_cluster_id IS NULL AND is_deleted = 0 AND island_id IS NOT NULL
      UNION
      SELECT c.id, m.island_id FROM canvas_clusters c JOIN island_member m ON c.parent_cluster_id = m.id
        WHERE c.is_deleted = 0
    ),
    big_island(island_id) AS (
      SELECT island_id FROM island_member GROUP BY island_id HAVING COUNT(*) > 4
    )
    SELECT top.id FROM canvas_clusters top
      WHERE top.parent_cluster_id IS NULL AND top.is_deleted = 0
        AND top.island_id IN (SELECT island_id FROM big_island)
        AND EXISTS (SELECT 1 FROM canvas_clusters ch WHERE ch.parent_cluster_id = top.id AND ch.is_deleted = 0)
  );`,
  },
  {
    version: 47,
    sql: V47_CHAT_EVIDENCE,
  },
  {
    // Both coordinates come from the same layout row: the lowest rowid among the node's rows.
    version: 48,
    sql: `CREATE TEMP TABLE IF NOT EXISTS _free_wrap AS
  SELECT n.id AS node_id, n.book_id AS book_id, n.project_id AS project_id, n.label AS label, n.created_at AS created_at,
    COALESCE((SELECT l.x FROM canvas_layout l WHERE l.target_kind = 'node' AND l.target_id = n.id ORDER BY l.rowid LIMIT 1), n.position_x) AS x,
    COALESCE((SELECT l.y FROM canvas_layout l WHERE l.target_kind = 'node' AND l.target_id = n.id ORDER BY l.rowid LIMIT 1), n.position_y) AS y,
    lower(hex(randomblob(16))) AS cluster_id,
    lower(hex(randomblob(16))) AS island_id
  FROM canvas_nodes n
  WHERE n.cluster_id IS NULL AND n.is_deleted = 0 AND n.node_type <> 'content';
INSERT INTO canvas_islands (id, book_id, project_id, title, position_x, position_y, position_locked, created_at, title_locked)
  SELECT island_id, book_id, project_id, CASE WHEN TRIM(label) = '' THEN '未命名' ELSE TRIM(label) END, x, y, 0, created_at, 0
  FROM _free_wrap;
INSERT INTO canvas_clusters (id, book_id, project_id, source_book_id, source_message_id, source_quote, title, headline, archetype, cluster_source, parent_cluster_id, island_id, position_x, position_y, position_locked, created_at)
  SELECT cluster_id, book_id, project_id, NULL, NULL, NULL, NULLIF(TRIM(label), ''), NULL, 'card', 'user', NULL, island_id, 0, 0, 0, created_at
  FROM _free_wrap;
UPDATE canvas_nodes
  SET cluster_id = (SELECT w.cluster_id FROM _free_wrap w WHERE w.node_id = canvas_nodes.id),
    order_index = 0, position_x = 0, position_y = 0, position_locked = 0
  WHERE id IN (SELECT node_id FROM _free_wrap);
DROP TABLE _free_wrap;`,
  },
  {
    version: 49,
    sql: "UPDATE canvas_clusters SET island_id = NULL WHERE parent_cluster_id IS NOT NULL;",
  },
  {
    version: 50,
    sql: V50_AGENT_TABLES,
  },
  {
    // Creates whichever of the version 50 tables and indexes are missing.
    version: 51,
    sql: V50_AGENT_TABLES,
  },
  {
    // Both evidence tables start again, empty, in their first shape.
    version: 52,
    sql: `DROP TABLE IF EXISTS chat_evidence;
DROP TABLE IF EXISTS chat_evidence_conflicts;
${V47_CHAT_EVIDENCE}`,
  },
  {
    // agent_research_state is rebuilt unchanged: renaming agent_research_sessions pointed its
    // foreign key at the dropped _old table, and the rebuild points it back.
    version: 53,
    sql: `PRAGMA foreign_keys = OFF;
BEGIN IMMEDIATE;
ALTER TABLE agent_research_sessions RENAME TO agent_research_sessions_old;
CREATE TABLE agent_research_sessions (
  research_session_id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL REFERENCES agent_conversations(id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active','complete','completed','answer_pending','partial','blocked','cancelled')),
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  contract TEXT,
  budget_limits TEXT,
  elapsed_ms INTEGER,
  termination_reason TEXT,
  pending_decision_ref TEXT
);
INSERT INTO agent_research_sessions (research_session_id, task_id, conversation_id, status, created_at, updated_at)
  SELECT research_session_id, task_id, conversation_id, status, created_at, updated_at FROM agent_research_sessions_old;
DROP TABLE agent_research_sessions_old;
CREATE INDEX idx_agent_research_sessions_task ON agent_research_sessions(task_id);
CREATE UNIQUE INDEX idx_agent_research_sessions_active ON agent_research_sessions(task_id) WHERE status IN ('active','answer_pending');
ALTER TABLE agent_research_state RENAME TO agent_research_state_old;
CREATE TABLE agent_research_state (
  research_session_id TEXT NOT NULL REFERENCES agent_research_sessions(research_session_id) ON DELETE CASCADE,
  question_id TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending','in_progress','resolved','blocked')),
  attempt_history TEXT NOT NULL DEFAULT '[]',
  normalized_result TEXT,
  evidence_ids TEXT NOT NULL DEFAULT '[]',
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (research_session_id, question_id)
);
INSERT INTO agent_research_state (research_session_id, question_id, status, attempt_history, normalized_result, evidence_ids, updated_at)
  SELECT research_session_id, question_id, status, attempt_history, normalized_result, evidence_ids, updated_at FROM agent_research_state_old;
DROP TABLE agent_research_state_old;
ALTER TABLE agent_evidence RENAME TO agent_evidence_old;
CREATE TABLE agent_evidence (
  id TEXT PRIMARY KEY,
  research_session_id TEXT REFERENCES agent_research_sessions(research_session_id) ON DELETE CASCADE,
  conversation_id TEXT REFERENCES agent_conversations(id) ON DELETE CASCADE,
  question_id TEXT,
  source_type TEXT NOT NULL CHECK (source_type IN ('book','web')),
  relation TEXT CHECK (relation IS NULL OR relation IN ('supports','contradicts')),
  payload TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  candidate_ref TEXT
);
INSERT INTO agent_evidence (id, research_session_id, conversation_id, question_id, source_type, relation, payload, created_at)
  SELECT id, research_session_id, conversation_id, question_id, source_type, relation, payload, created_at FROM agent_evidence_old;
DROP TABLE agent_evidence_old;
CREATE INDEX idx_agent_evidence_session ON agent_evidence(research_session_id);
CREATE INDEX idx_agent_evidence_question ON agent_evidence(question_id);
CREATE UNIQUE INDEX idx_agent_evidence_candidate ON agent_evidence(candidate_ref) WHERE candidate_ref IS NOT NULL;
CREATE TABLE IF NOT EXISTS agent_research_transcript (
  research_session_id TEXT NOT NULL REFERENCES agent_research_sessions(research_session_id) ON DELETE CASCADE,
  turn_index INTEGER NOT NULL,
  ordinal INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('assistant','tool_result')),
  payload TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (research_session_id, turn_index, ordinal)
);
CREATE TABLE IF NOT EXISTS agent_search_attempts (
  action_id TEXT PRIMARY KEY,
  research_session_id TEXT NOT NULL REFERENCES agent_research_sessions(research_session_id) ON DELETE CASCADE,
  turn_index INTEGER NOT NULL,
  tool TEXT NOT NULL,
  query TEXT NOT NULL,
  query_fingerprint TEXT NOT NULL,
  target_refs TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL CHECK (status IN ('running','completed','empty','failed','rejected')),
  error_code TEXT,
  raw_result TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_agent_search_attempts_session ON agent_search_attempts(research_session_id, query_fingerprint);
CREATE TABLE IF NOT EXISTS agent_search_candidates (
  candidate_ref TEXT PRIMARY KEY,
  action_id TEXT NOT NULL REFERENCES agent_search_attempts(action_id) ON DELETE CASCADE,
  research_session_id TEXT NOT NULL REFERENCES agent_research_sessions(research_session_id) ON DELETE CASCADE,
  source_type TEXT NOT NULL CHECK (source_type IN ('book','web')),
  citable INTEGER NOT NULL DEFAULT 1,
  result_id TEXT,
  snippet TEXT NOT NULL,
  source_facts TEXT NOT NULL,
  alias_ordinal INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (research_session_id, alias_ordinal)
);
CREATE INDEX IF NOT EXISTS idx_agent_search_candidates_result ON agent_search_candidates(research_session_id, result_id);
UPDATE schema_version SET version = 53;
COMMIT;
PRAGMA foreign_keys = ON;`,
  },
  {
    // Of evidence rows that collide on the new key, the first inserted (lowest rowid) stays.
    version: 54,
    sql: `PRAGMA foreign_keys = OFF;
BEGIN IMMEDIATE;
ALTER TABLE ai_conversations RENAME TO ai_conversations_old;
CREATE TABLE ai_conversations (
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('user','assistant')),
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  citations TEXT
);
INSERT INTO ai_conversations (id, conversation_id, role, content, created_at, citations)
  SELECT o.id, ${conversationIdOf("o.book_id")}, o.role, o.content, o.created_at, o.citations
  FROM ai_conversations_old o;
DROP TABLE ai_conversations_old;
CREATE INDEX idx_ai_conv_conv ON ai_conversations(conversation_id, created_at);
ALTER TABLE chat_evidence RENAME TO chat_evidence_old;
CREATE TABLE chat_evidence (
  conversation_id TEXT NOT NULL,
  e_id INTEGER NOT NULL,
  chunk_id TEXT NOT NULL,
  source_index INTEGER NOT NULL,
  quote TEXT NOT NULL,
  supports TEXT NOT NULL,
  evidence_book_id TEXT,
  book_title TEXT,
  chapter_title TEXT,
  cfi_start TEXT NOT NULL DEFAULT '',
  cfi_end TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  PRIMARY KEY (conversation_id, e_id)
);
INSERT OR IGNORE INTO chat_evidence (conversation_id, e_id, chunk_id, source_index, quote, supports, evidence_book_id, book_title, chapter_title, cfi_start, cfi_end, created_at)
  SELECT ${conversationIdOf("o.conversation_book_id")}, o.e_id, o.chunk_id, o.source_index, o.quote, o.supports, o.evidence_book_id, o.book_title, o.chapter_title, o.cfi_start, o.cfi_end, o.created_at
  FROM chat_evidence_old o ORDER BY o.rowid;
DROP TABLE chat_evidence_old;
CREATE INDEX idx_chat_evidence_conv ON chat_evidence(conversation_id, e_id);
ALTER TABLE chat_evidence_conflicts RENAME TO chat_evidence_conflicts_old;
CREATE TABLE chat_evidence_conflicts (
  conversation_id TEXT NOT NULL,
  a INTEGER NOT NULL,
  b INTEGER NOT NULL,
  note TEXT,
  PRIMARY KEY (conversation_id, a, b)
);
INSERT OR IGNORE INTO chat_evidence_conflicts (conversation_id, a, b, note)
  SELECT ${conversationIdOf("o.conversation_book_id")}, o.a, o.b, o.note
  FROM chat_evidence_conflicts_old o ORDER BY o.rowid;
DROP TABLE chat_evidence_conflicts_old;
UPDATE agent_conversations
  SET scope_kind = 'project',
    scope_id = (SELECT p.id FROM projects p WHERE 'topic:' || p.name = agent_conversations.id),
    id = ${projectIdForTopicId("agent_conversations.id")}
  WHERE id IN (${UNIQUE_TOPIC_IDS});
${renameTopicConversation("agent_messages")}
${renameTopicConversation("agent_tasks")}
${renameTopicConversation("agent_evidence")}
${renameTopicConversation("agent_research_sessions")}
${renameTopicConversation("agent_rolling_summaries")}
UPDATE schema_version SET version = 54;
COMMIT;
PRAGMA foreign_keys = ON;`,
  },
];
