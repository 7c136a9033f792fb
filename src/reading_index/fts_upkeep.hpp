// Keeping the full-text index whole outside the chapter writer: rows missing for a book's
// chunks are added, and context texts are stored and indexed with their chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/db_frame.hpp"
#include "reading_index/records.hpp"

namespace vantle::reading_index {

// Gives every paragraph chunk of the book without a chunk_fts row its row; answers how
// many were added (0 at once, silently, while the table does not exist). Runs on the
// calling (pool) thread.
Result<std::uint64_t> backfill_chunk_fts_in_pool(db::AppDb& db, const std::string& book_id);

// Stores each item's context text and re-indexes its chunk from the context (without its
// book-title header) and the chunk's text, all in one transaction. Runs on the calling
// (pool) thread.
Result<void> update_chunk_contexts_in_pool(db::AppDb& db, const std::vector<ChunkContextInput>& items);

}  // namespace vantle::reading_index
