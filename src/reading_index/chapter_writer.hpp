// The chapter writer: one chapter of a book into the reading index (its chapter row, its
// paragraph groups with their full-text rows, its sentences) in one transaction, replacing
// whatever the index held for the same book and chapter reference.
#pragma once

#include <vector>

#include "db/db_frame.hpp"
#include "reading_index/records.hpp"

namespace vantle::reading_index {

// Runs on the calling (pool) thread. A database failure answers SQLite's own text and
// leaves nothing of the call behind.
Result<void> write_chapter_phase1_in_pool(db::AppDb& db, const ChapterChunkInput& chapter,
                                          const std::vector<ParagraphChunkInput>& paragraphs,
                                          const std::vector<SentenceInputV2>& sentences);

}  // namespace vantle::reading_index
