// Whether the full-text table exists yet: the page's migrations create it (version 56), and
// the writers must work on a database that has not reached that version.
#pragma once

#include "db/connection.hpp"
#include "db/pool.hpp"

namespace vantle::reading_index {

inline constexpr const char* kChunkFtsMissingNotice =
    "[fts] chunk_fts 表不存在，跳过本次 FTS 写入（等待迁移完成）";

// Asks sqlite_master on conn; says nothing either way.
Result<bool> chunk_fts_exists(db::Connection& conn);

// The probe of the writers, on their transaction: writes the notice to stderr when the
// table is missing.
Result<bool> chunk_fts_table_exists(db::Transaction& tx);

}  // namespace vantle::reading_index
