/*
 * Answers the full-text search over a book's chunks; the other handlers read their arguments and
 * answer not_available. The search gathers its arguments into one query, obtains the database
 * pool, plans, borrows a connection, runs the plan and returns the hits as JSON.
 */
#include "fts/search_chunks_fts.hpp"
#include "lib/commands/commands.hpp"
#include "lib/db_frame.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult write_chapter_phase1(const CommandCall& call) {
    VANTLE_ARG(call, Json, "chapterChunk");
    VANTLE_ARG(call, std::vector<Json>, "paragraphChunks");
    VANTLE_ARG(call, std::vector<Json>, "sentences");
    return not_available(call.command());
}

IpcResult write_chunk_embeddings_batch(const CommandCall& call) {
    VANTLE_ARG(call, std::vector<Json>, "embeddings");
    return not_available(call.command());
}

IpcResult search_similar_chunks(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "bookId");
    VANTLE_ARG(call, std::vector<float>, "queryEmbedding");
    VANTLE_ARG(call, std::int64_t, "topK");
    VANTLE_OPT_ARG(call, Strings, "chapterChunkIds");
    return not_available(call.command());
}

// Once the pool is obtained, a query without terms, a connection that cannot be lent and a failed
// statement all give a successful answer with an empty result list.
IpcResult search_chunks_fts(const CommandCall& call) {
    fts::FtsSearchQuery query;
    query.book_id = VANTLE_ARG(call, std::string, "bookId");
    query.query = VANTLE_ARG(call, std::string, "query");
    query.top_k = VANTLE_ARG(call, std::int64_t, "topK");
    query.chapter_chunk_ids = VANTLE_OPT_ARG(call, Strings, "chapterChunkIds");
    // Not loaded is the one error; it comes before the query is looked at.
    auto db = VANTLE_TRY(app_db_pool(call));
    std::vector<ChunkScore> hits;
    // Planning comes before borrowing, so a query with no terms or a topK below 1 takes no
    // connection.
    if (const auto plan = fts::plan_search_chunks_fts(query)) {
        // Lending a connection can fail (the file cannot be opened): a failed search too.
        auto conn = db.connection();
        // The handle is used only while conn is in scope, which keeps the connection borrowed for
        // the whole run.
        if (conn.ok()) hits = fts::run_search_chunks_fts((*conn)->handle(), query, *plan);
        else fts::report_search_degraded(conn.error().message);
    }
    return IpcValue{RawJson{fts::fts_search_result_json(hits)}};
}

IpcResult backfill_chunk_fts(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "bookId");
    return not_available(call.command());
}

IpcResult update_chunk_contexts_batch(const CommandCall& call) {
    VANTLE_ARG(call, std::vector<Json>, "items");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands
