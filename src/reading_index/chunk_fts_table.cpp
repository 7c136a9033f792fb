/*
 * Looks the table up by name in the schema, so a missing table is an ordinary false that callers
 * can branch on.
 */
#include "reading_index/chunk_fts_table.hpp"

#include <cstdio>

namespace vantle::reading_index {

Result<bool> chunk_fts_exists(db::Connection& conn) {
    auto st =
        VANTLE_TRY(conn.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name='chunk_fts'"));
    // No row means false, not an error.
    return st.step();
}

Result<bool> chunk_fts_table_exists(db::Transaction& tx) {
    bool exists = VANTLE_TRY(chunk_fts_exists(tx.connection()));
    if (!exists) std::fprintf(stderr, "%s\n", kChunkFtsMissingNotice);
    return exists;
}

}  // namespace vantle::reading_index
