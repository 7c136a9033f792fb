// The embedding store: one vector per paragraph chunk in chunk_embeddings, a batch in one
// transaction.
#pragma once

#include <vector>

#include "db/db_frame.hpp"
#include "reading_index/records.hpp"

namespace vantle::reading_index {

// Upserts every item in list order (a later item for the same chunk wins, the stored
// book_id stays as first written). The first failure (a dimension that does not match
// the values, or SQLite's own text) rolls the whole batch back. Runs on the calling
// (pool) thread.
Result<void> write_chunk_embeddings_in_pool(db::AppDb& db, const std::vector<ChunkEmbeddingInput>& items);

}  // namespace vantle::reading_index
