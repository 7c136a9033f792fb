// The vector search: one book's stored chunk vectors ranked by cosine similarity against a
// query vector, by exact scan (there is no vector index).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db_frame.hpp"
#include "support/chunk_score.hpp"

namespace vantle::reading_index {

struct SimilarQuery {
    std::string book_id;
    std::vector<float> query_embedding;
    std::int64_t top_k = 0;
    // Absent: the whole book. Present (even empty): only chunks of these chapter rows.
    std::optional<std::vector<std::string>> chapter_chunk_ids;
};

struct SearchResult {
    std::vector<ChunkScore> results;  // best first
    std::uint64_t skipped = 0;        // stored rows whose vector cannot be compared
};

// The command's body after the pool is borrowed: "query_embedding 为空" for an empty query,
// nothing for top_k below 1, else every stored vector scored, the best top_k answered.
// Rows that cannot be compared are logged to stderr and counted, never fatal. Runs on the
// calling (pool) thread.
Result<SearchResult> search_similar_in_scope(db::AppDb& db, const SimilarQuery& query);

}  // namespace vantle::reading_index
