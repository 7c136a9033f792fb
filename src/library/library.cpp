#include "library/library.hpp"

#include <vector>

namespace vantle::library {

namespace {

// The statements go exactly as written; their texts are also the keys of the connection's
// statement cache.

constexpr const char* kSoftDeleteBookRows[] = {
    "UPDATE canvas_nodes    SET is_deleted = 1 WHERE book_id = ? AND is_deleted = 0",
    "UPDATE canvas_clusters SET is_deleted = 1 WHERE book_id = ? AND is_deleted = 0",
    "UPDATE canvas_edges    SET is_deleted = 1 WHERE book_id = ? AND is_deleted = 0",
};

// Dependants before the rows they point at: sources of synthesis nodes before the nodes,
// cluster links before the clusters, clusters and edges before the nodes.
constexpr const char* kPurgeProject[] = {
    "DELETE FROM synthesis_sources WHERE synth_node_id IN (SELECT id FROM canvas_nodes WHERE project_id = ?)",
    "DELETE FROM canvas_layout WHERE scope_kind = 'project' AND scope_id = ?",
    "DELETE FROM project_node_inclusions WHERE project_id = ?",
    "DELETE FROM project_node_overrides  WHERE project_id = ?",
    "DELETE FROM project_books           WHERE project_id = ?",
    "DELETE FROM canvas_edges            WHERE project_id = ?",
    "DELETE FROM cluster_merged_sources WHERE cluster_id IN (SELECT id FROM canvas_clusters WHERE project_id "
    "= ?)",
    "DELETE FROM cluster_embeddings     WHERE cluster_id IN (SELECT id FROM canvas_clusters WHERE project_id "
    "= ?)",
    "DELETE FROM canvas_clusters         WHERE project_id = ?",
    "DELETE FROM canvas_nodes            WHERE project_id = ?",
};

constexpr const char* kLeaveProject[] = {
    "DELETE FROM project_books WHERE project_id = ? AND book_id = ?",
    "DELETE FROM project_included_books WHERE project_id = ? AND book_id = ?",
    "UPDATE canvas_nodes SET is_deleted = 1 WHERE project_id = ? AND node_type = 'content' AND "
    "content_book_id = ?",
};

// Foreign keys are a per-connection setting that has no effect inside an open transaction,
// so it is set on the borrowed connection before BEGIN. IMMEDIATE takes the write lock up
// front (waiting out the busy time-out), so a writer that reads first cannot fail half-way
// because another connection wrote meanwhile.
Result<db::Transaction> begin_with_foreign_keys(db::Pool& pool) {
    auto conn = VANTLE_TRY(pool.acquire());
    VANTLE_TRY_VOID(conn->exec("PRAGMA foreign_keys = ON"));
    VANTLE_TRY_VOID(conn->exec("BEGIN IMMEDIATE"));
    return db::Transaction(std::move(conn));
}

Result<std::vector<std::string>> topic_projects(db::Transaction& tx, std::string_view topic_id) {
    auto st = VANTLE_TRY(tx.prepare("SELECT id FROM projects WHERE source_topic_id = ?"));
    VANTLE_TRY_VOID(st.bind_all(topic_id));
    std::vector<std::string> ids;
    while (VANTLE_TRY(st.step())) ids.push_back(st.text(0));
    return ids;
}

// The topic's live project: the first of its projects not marked deleted.
Result<std::optional<std::string>> project_of_topic(db::Transaction& tx, const std::string& topic_id) {
    auto st = VANTLE_TRY(
        tx.prepare("SELECT id FROM projects WHERE source_topic_id = ? AND is_deleted = 0 LIMIT 1"));
    VANTLE_TRY_VOID(st.bind_all(topic_id));
    if (!VANTLE_TRY(st.step())) return std::optional<std::string>{};
    return std::optional<std::string>{st.text(0)};
}

Result<std::optional<std::string>> topic_of_book(db::Transaction& tx, const std::string& book_id) {
    auto st = VANTLE_TRY(tx.prepare("SELECT topic_id FROM books WHERE id = ?"));
    VANTLE_TRY_VOID(st.bind_all(book_id));
    if (!VANTLE_TRY(st.step())) return std::optional<std::string>{};
    return st.optional_text(0);
}

}  // namespace

// Every early return below drops the transaction uncommitted, which rolls it back.

Result<void> delete_book_in_pool(db::Pool& pool, std::string_view book_id) {
    auto tx = VANTLE_TRY(begin_with_foreign_keys(pool));
    for (const char* sql : kSoftDeleteBookRows) VANTLE_TRY(tx.execute(sql, book_id));
    VANTLE_TRY(tx.execute("DELETE FROM project_books WHERE book_id = ?", book_id));
    VANTLE_TRY(tx.execute("DELETE FROM canvas_node_sources WHERE book_id = ?", book_id));
    VANTLE_TRY(tx.execute("DELETE FROM books WHERE id = ?", book_id));
    return tx.commit();
}

Result<void> delete_topic_in_pool(db::Pool& pool, std::string_view topic_id) {
    auto tx = VANTLE_TRY(begin_with_foreign_keys(pool));
    auto projects = VANTLE_TRY(topic_projects(tx, topic_id));
    for (const std::string& project : projects)
        for (const char* sql : kPurgeProject) VANTLE_TRY(tx.execute(sql, project));
    VANTLE_TRY(tx.execute("DELETE FROM projects WHERE source_topic_id = ?", topic_id));
    VANTLE_TRY(
        tx.execute("UPDATE books SET topic_id = NULL, topic_source = 'ai' WHERE topic_id = ?", topic_id));
    VANTLE_TRY(tx.execute("DELETE FROM topics WHERE id = ?", topic_id));
    return tx.commit();
}

Result<void> move_book_in_pool(db::Pool& pool, const MoveBookInput& input, Clock now) {
    // Every connection the bridge opens enforces foreign keys already; this one sets no PRAGMA.
    auto tx = VANTLE_TRY(pool.begin_immediate());
    auto old_topic = VANTLE_TRY(topic_of_book(tx, input.book_id));
    // Always written, so a move to the topic the book already has still records its source.
    VANTLE_TRY(tx.execute("UPDATE books SET topic_id = ?, topic_source = ? WHERE id = ?", input.topic_id,
                          input.source, input.book_id));
    if (old_topic == input.topic_id) return tx.commit();
    if (old_topic) {
        if (auto project = VANTLE_TRY(project_of_topic(tx, *old_topic)))
            for (const char* sql : kLeaveProject) VANTLE_TRY(tx.execute(sql, *project, input.book_id));
    }
    if (input.topic_id) {
        if (auto project = VANTLE_TRY(project_of_topic(tx, *input.topic_id)))
            VANTLE_TRY(tx.execute(
                "INSERT OR IGNORE INTO project_books (project_id, book_id, added_at) VALUES (?, ?, ?)",
                *project, input.book_id, now()));
    }
    return tx.commit();
}

}  // namespace vantle::library
