// The migration list as the runner reads it: which versions exist, how the runner's own rules
// classify each text, what the drift heal watches, and the texts that must stay verbatim.
import { describe, expect, test } from "vitest";
import { MIGRATIONS } from "./migrations";
import { lastDropVersions } from "./migrate";
import { droppedTables, isSelfTransactional, parseAddColumnOnly, parseCreateOnly } from "./parse";

const text = (version: number): string => {
  const migration = MIGRATIONS.find((m) => m.version === version);
  if (!migration) throw new Error(`no migration ${version}`);
  return migration.sql;
};
const versionsWhere = (rule: (sql: string) => boolean) =>
  MIGRATIONS.filter((m) => rule(m.sql)).map((m) => m.version);

describe("the migration list", () => {
  test("holds versions 1 to 104 in ascending order, without 40, 55, 80 and 87", () => {
    const unused = new Set([40, 55, 80, 87]);
    const expected = Array.from({ length: 104 }, (_, i) => i + 1).filter((v) => !unused.has(v));
    expect(MIGRATIONS.map((m) => m.version)).toEqual(expected);
    expect(MIGRATIONS).toHaveLength(100);
  });

  test("is classified by the runner's own rules exactly as the schema history has it", () => {
    expect(versionsWhere(isSelfTransactional)).toEqual([20, 30, 35, 53, 54, 68]);
    expect(versionsWhere((sql) => parseAddColumnOnly(sql) !== null)).toEqual([
      9, 17, 18, 31, 33, 37, 38, 39, 41, 57, 58, 59, 60, 62, 65, 66, 67, 69, 70, 71, 73, 74, 76, 78,
      79, 81, 89, 94, 96, 97, 100, 103,
    ]);
    expect(versionsWhere((sql) => (parseCreateOnly(sql)?.tables.length ?? 0) > 0)).toEqual([
      1, 2, 5, 8, 11, 12, 13, 14, 15, 16, 27, 32, 43, 50, 51, 72, 75, 77, 82, 83, 84, 85, 86, 88,
      90, 91, 93, 98, 102,
    ]);
  });

  test("gives the drift heal exactly the tables it must watch at version 104", () => {
    const lastDrop = lastDropVersions(104);
    const watched: Record<number, string[]> = {};
    for (const m of MIGRATIONS) {
      const kept = (parseCreateOnly(m.sql)?.tables ?? []).filter(
        (t) => (lastDrop.get(t) ?? 0) <= m.version,
      );
      if (kept.length > 0) watched[m.version] = kept;
    }
    expect(watched).toEqual({
      1: ["books", "reading_progress", "translations", "settings"],
      5: ["sentences", "chapter_read_status", "mm_book_status"],
      8: ["chunk_embeddings"],
      15: ["canvas_clusters", "canvas_nodes", "canvas_edges"],
      16: ["daily_reading_stats"],
      27: ["canvas_merge_suggestions"],
      32: ["canvas_node_sources"],
      43: ["cluster_merged_sources"],
      75: ["canvas_materials"],
      77: ["canvas_change_sets", "canvas_change_ops"],
      82: ["canvas_articles"],
      83: ["canvas_cards"],
      84: ["canvas_components"],
      85: ["canvas_templates"],
      86: ["canvas_regions"],
      88: ["canvas_card_media"],
      90: ["outline_nodes", "outline_links", "outline_versions"],
      91: ["canvas_presentations", "canvas_presentation_bindings"],
      93: ["canvas_style_presets", "canvas_asset_drafts"],
      98: ["wiki_page_state"],
      102: ["feeds", "feed_items"],
    });
  });

  test("the self-transactional texts switch foreign keys off around their own transaction and record their version", () => {
    for (const version of [20, 35, 53, 54, 68]) {
      const sql = text(version);
      expect(sql.startsWith("PRAGMA foreign_keys = OFF;\n"), `v${version}`).toBe(true);
      expect(
        sql.endsWith(
          `UPDATE schema_version SET version = ${version};\nCOMMIT;\nPRAGMA foreign_keys = ON;`,
        ),
        `v${version}`,
      ).toBe(true);
    }
    // v30 leaves both to the runner.
    expect(text(30)).not.toMatch(/PRAGMA|schema_version/);
    expect(text(30).endsWith("COMMIT;")).toBe(true);
  });

  test("only the self-transactional texts touch schema_version or transactions", () => {
    const touching = versionsWhere((sql) =>
      /\bschema_version\b|\bCOMMIT\b|\bROLLBACK\b/i.test(sql),
    );
    expect(touching).toEqual([20, 30, 35, 53, 54, 68]);
  });

  test("keeps the texts that are given word for word, and the two that repeat earlier ones", () => {
    expect(text(4)).toBe("DELETE FROM settings WHERE key = 'deepseek_api_key';");
    expect(text(89)).toBe(
      "ALTER TABLE canvas_cards ADD COLUMN collapsed INTEGER NOT NULL DEFAULT 0;",
    );
    expect(text(56)).toBe(
      "CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(tokens, chunk_id UNINDEXED, book_id UNINDEXED);",
    );
    expect(text(51)).toBe(text(50));
    expect(text(52)).toBe(
      `DROP TABLE IF EXISTS chat_evidence;\nDROP TABLE IF EXISTS chat_evidence_conflicts;\n${text(47)}`,
    );
    expect(droppedTables(text(99))).toEqual([
      "agent_search_candidates",
      "agent_search_attempts",
      "agent_research_transcript",
      "agent_research_state",
      "agent_evidence",
      "agent_tool_traces",
      "agent_research_sessions",
      "agent_messages",
      "agent_rolling_summaries",
      "agent_tasks",
      "agent_operations",
      "agent_pending_decisions",
      "agent_terminal_states",
      "agent_conversations",
      "chat_evidence_conflicts",
      "chat_evidence",
      "ai_conversations",
    ]);
  });

  test("creates without IF NOT EXISTS only where the history says so", () => {
    const plain: Record<number, string[]> = {};
    for (const m of MIGRATIONS) {
      const names = [
        ...m.sql.matchAll(
          /\bCREATE\s+(?:UNIQUE\s+|TEMP\s+)?(?:TABLE|INDEX)\s+(?!IF\s+NOT\s+EXISTS\b)(\w+)/gi,
        ),
      ].map((x) => x[1]!);
      if (names.length > 0) plain[m.version] = names;
    }
    const evidenceV47 = ["chat_evidence", "chat_evidence_conflicts", "idx_chat_evidence_conv"];
    expect(plain).toEqual({
      19: ["canvas_edges"],
      20: [
        "canvas_clusters",
        "canvas_nodes",
        "canvas_edges",
        "projects",
        "project_books",
        "canvas_layout",
        "project_node_overrides",
        "synthesis_sources",
        "idx_canvas_nodes_book_live",
        "idx_canvas_nodes_project",
        "idx_canvas_nodes_cluster",
        "idx_canvas_clusters_book",
        "idx_canvas_clusters_project",
        "idx_canvas_edges_book",
        "idx_canvas_edges_project",
        "idx_project_books_book",
        "idx_synthesis_sources_book",
      ],
      21: ["idx_projects_topic_live"],
      47: evidenceV47,
      52: evidenceV47,
      53: [
        "agent_research_sessions",
        "idx_agent_research_sessions_task",
        "idx_agent_research_sessions_active",
        "agent_research_state",
        "agent_evidence",
        "idx_agent_evidence_session",
        "idx_agent_evidence_question",
        "idx_agent_evidence_candidate",
      ],
      54: [
        "ai_conversations",
        "idx_ai_conv_conv",
        "chat_evidence",
        "idx_chat_evidence_conv",
        "chat_evidence_conflicts",
      ],
      95: ["canvas_presentation_aspects_v95"],
    });
  });

  test("has no semicolon or comment marker inside a string literal, where the runner's splitting would break it", () => {
    for (const m of MIGRATIONS) {
      for (const literal of m.sql.match(/'(?:[^']|'')*'/g) ?? []) {
        expect(literal, `v${m.version}`).not.toMatch(/;|--/);
      }
    }
  });
});
