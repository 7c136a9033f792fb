#include "reading_index/vector_search.hpp"

#include <cstdio>

#include "vector/cosine.hpp"
#include "vector/ranking.hpp"
#include "vector/vector_blob.hpp"

namespace vantle::reading_index {

namespace {

std::string select_of(const SimilarQuery& query) {
    std::string sql = "SELECT e.chunk_id, e.embedding, e.dim FROM chunk_embeddings e";
    if (query.chapter_chunk_ids) sql += " JOIN paragraph_chunks p ON p.id = e.chunk_id";
    sql += " WHERE e.book_id = ?";
    if (query.chapter_chunk_ids) {
        sql += " AND p.chapter_chunk_id IN (";
        for (std::size_t i = 0; i < query.chapter_chunk_ids->size(); ++i) sql += i == 0 ? "?" : ", ?";
        sql += ")";
    }
    return sql;
}

// A book's vectors are tens of megabytes, one overflow page per vector, and the page cache
// holds a few megabytes: read through the page cache, every search would read every page
// again with a system call of its own. Through a memory map the pages are copied straight
// from the file's cached pages. The setting stays with the pooled connection.
constexpr const char* kMapTheFile = "PRAGMA mmap_size = 1073741824";

void log_skip(std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }

}  // namespace

Result<SearchResult> search_similar_in_scope(db::AppDb& db, const SimilarQuery& query) {
    if (query.query_embedding.empty()) return make_error("query_embedding 为空");
    SearchResult out;
    if (query.top_k < 1) return out;

    auto conn = VANTLE_TRY(db.connection());
    VANTLE_TRY_VOID(conn->exec(kMapTheFile));
    auto st = VANTLE_TRY(conn->prepare(select_of(query)));
    int index = 1;
    VANTLE_TRY_VOID(st.bind(index++, query.book_id));
    if (query.chapter_chunk_ids)
        for (const auto& id : *query.chapter_chunk_ids) VANTLE_TRY_VOID(st.bind(index++, id));

    const std::size_t dim = query.query_embedding.size();
    vector::CosineScorer scorer(query.query_embedding);
    std::vector<ChunkScore> hits;
    while (VANTLE_TRY(st.step())) {
        // Rows the store did not write (a NULL or a value of another type) cannot be
        // compared either: skipped and counted like a corrupt vector.
        if (st.column_type(0) != SQLITE_TEXT || st.column_type(1) != SQLITE_BLOB ||
            st.column_type(2) != SQLITE_INTEGER) {
            ++out.skipped;
            log_skip("[search] 跳过损坏向量 chunk=" + std::string(st.is_null(0) ? "" : st.text_view(0)) +
                     ": chunk_id / embedding / dim 的类型不是 TEXT / BLOB / INTEGER");
            continue;
        }
        const std::string_view chunk_id = st.text_view(0);
        const std::int64_t stored_dim = st.int64(2);
        if (stored_dim < 0 || std::uint64_t(stored_dim) != dim) {
            ++out.skipped;
            log_skip("[search] 跳过 chunk=" + std::string(chunk_id) + ": query 维度 " + std::to_string(dim) +
                     " 与存储 dim " + std::to_string(stored_dim) + " 不符");
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.handle(), 1));
        const std::span<const std::uint8_t> blob(bytes, std::size_t(sqlite3_column_bytes(st.handle(), 1)));
        if (auto refused = vector::check_blob(blob, std::uint64_t(stored_dim))) {
            ++out.skipped;
            log_skip("[search] 跳过损坏向量 chunk=" + std::string(chunk_id) + ": " + refused->message);
            continue;
        }
        scorer.add(blob.data());
        hits.push_back({std::string(chunk_id), 0});
    }
    const auto& scores = scorer.finish();
    for (std::size_t i = 0; i < hits.size(); ++i) hits[i].score = scores[i];
    vector::rank_hits(hits, std::size_t(query.top_k));
    out.results = std::move(hits);
    return out;
}

}  // namespace vantle::reading_index
