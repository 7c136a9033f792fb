/*
 * Serves the reading index: writing chapters, embeddings and chunk contexts, backfilling the
 * full-text index, and searching by vector or by text. Each command decodes its arguments before
 * it takes the application database, so a malformed call touches no data. Writers answer null, the
 * backfill answers the value it got back, and the searches answer JSON text that is already built.
 */
#include "app/commands/commands.hpp"
#include "db/db_frame.hpp"
#include "fts/search_chunks_fts.hpp"
#include "reading_index/chapter_writer.hpp"
#include "reading_index/embedding_store.hpp"
#include "reading_index/fts_upkeep.hpp"
#include "reading_index/vector_search.hpp"
#include "vector/ranking.hpp"

namespace vantle::app::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult write_chapter_phase1(const CommandCall& call) {
    auto chapter = VANTLE_ARG(call, reading_index::ChapterChunkInput, "chapterChunk");
    auto paragraphs = VANTLE_ARG(call, std::vector<reading_index::ParagraphChunkInput>, "paragraphChunks");
    auto sentences = VANTLE_ARG(call, std::vector<reading_index::SentenceInputV2>, "sentences");
    auto db = VANTLE_TRY(app_db_pool(call));
    // Chapter, paragraphs and sentences go in with one call, so the writer has the whole chapter
    // before it stores anything.
    VANTLE_TRY_VOID(reading_index::write_chapter_phase1_in_pool(db, chapter, paragraphs, sentences));
    return null_result();
}

IpcResult write_chunk_embeddings_batch(const CommandCall& call) {
    auto items = VANTLE_ARG(call, std::vector<reading_index::ChunkEmbeddingInput>, "embeddings");
    auto db = VANTLE_TRY(app_db_pool(call));
    VANTLE_TRY_VOID(reading_index::write_chunk_embeddings_in_pool(db, items));
    return null_result();
}

IpcResult search_similar_chunks(const CommandCall& call) {
    reading_index::SimilarQuery query;
    query.book_id = VANTLE_ARG(call, std::string, "bookId");
    query.query_embedding = VANTLE_ARG(call, std::vector<float>, "queryEmbedding");
    query.top_k = VANTLE_ARG(call, std::int64_t, "topK");
    // Absent and null both leave this unset, which differs from an empty list: that one reaches
    // the query as a present list with no ids.
    query.chapter_chunk_ids = VANTLE_OPT_ARG(call, Strings, "chapterChunkIds");
    auto db = VANTLE_TRY(app_db_pool(call));
    auto found = VANTLE_TRY(reading_index::search_similar_in_scope(db, query));
    // The ranking code writes the JSON text itself, so it goes out as RawJson; as a Json string it
    // would be quoted again.
    return IpcValue{RawJson{vector::search_result_json(found.results, found.skipped)}};
}

IpcResult search_chunks_fts(const CommandCall& call) {
    fts::FtsSearchQuery query;
    query.book_id = VANTLE_ARG(call, std::string, "bookId");
    query.query = VANTLE_ARG(call, std::string, "query");
    query.top_k = VANTLE_ARG(call, std::int64_t, "topK");
    query.chapter_chunk_ids = VANTLE_OPT_ARG(call, Strings, "chapterChunkIds");
    // Not loaded is the one error; it comes before the query is looked at.
    auto db = VANTLE_TRY(app_db_pool(call));
    std::vector<ChunkScore> hits;
    // No plan means no search: hits stays empty, no connection is borrowed and the answer is still
    // a success.
    if (const auto plan = fts::plan_search_chunks_fts(query)) {
        // Lending a connection can fail (the file cannot be opened): a failed search too.
        auto conn = db.connection();
        // The raw handle comes from the borrowed connection, so conn has to stay in scope while
        // the search runs.
        if (conn.ok()) hits = fts::run_search_chunks_fts((*conn)->handle(), query, *plan);
        else fts::report_search_degraded(conn.error().message);
    }
    return IpcValue{RawJson{fts::fts_search_result_json(hits)}};
}

IpcResult backfill_chunk_fts(const CommandCall& call) {
    auto book_id = VANTLE_ARG(call, std::string, "bookId");
    auto db = VANTLE_TRY(app_db_pool(call));
    auto added = VANTLE_TRY(reading_index::backfill_chunk_fts_in_pool(db, book_id));
    return IpcValue{Json(added)};
}

IpcResult update_chunk_contexts_batch(const CommandCall& call) {
    auto items = VANTLE_ARG(call, std::vector<reading_index::ChunkContextInput>, "items");
    auto db = VANTLE_TRY(app_db_pool(call));
    VANTLE_TRY_VOID(reading_index::update_chunk_contexts_in_pool(db, items));
    return null_result();
}

}  // namespace vantle::app::commands
