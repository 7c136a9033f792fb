// Ranks one book's paragraph chunks against a free-text query with FTS5's bm25.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/chunk_score.hpp"

struct sqlite3;

namespace vantle::fts {

struct FtsSearchQuery {
    std::string book_id;
    std::string query;
    std::int64_t top_k = 0;
    // Absent: the whole book. Present (even empty): only chunks of these chapters.
    std::optional<std::vector<std::string>> chapter_chunk_ids;
};

// The FTS5 match expression of a token string: every blank-separated term as one quoted
// phrase (inner quotes doubled, so no term can change the syntax; a NUL, which would end
// the expression early, written as a blank), joined by " OR ".
std::string fts_match_expression(std::string_view tokens);

// A query's cost grows with its number of terms, and it holds the database while it runs;
// terms after these first ones can hardly change the best hits.
inline constexpr std::size_t kMaxQueryTerms = 256;

// The statement a query runs: its text and the match expression bound into it; nothing
// when the query has no terms or top_k is below 1 (no statement runs then). A query of more
// than kMaxQueryTerms terms is cut to its first ones, with a line on stderr.
struct FtsSearchPlan {
    std::string sql;
    std::string match;
};
std::optional<FtsSearchPlan> plan_search_chunks_fts(const FtsSearchQuery& query);

// Runs the plan on `db`, outside any transaction. Any failure of the statement (no
// chunk_fts yet, a refused MATCH, a busy database) is reported on stderr and answers no
// hits. Blocks the calling thread.
std::vector<ChunkScore> run_search_chunks_fts(sqlite3* db, const FtsSearchQuery& query,
                                              const FtsSearchPlan& plan);

// Plans and runs on one connection.
std::vector<ChunkScore> search_chunks_fts(sqlite3* db, const FtsSearchQuery& query);

// The stderr line of a search that degraded to no hits, with the database's error text.
void report_search_degraded(std::string_view error);

// `{"results":[…]}`: the command's answer.
std::string fts_search_result_json(const std::vector<ChunkScore>& results);

}  // namespace vantle::fts
