/*
 * Answers a full-text query from the SQLite FTS5 table, best match first. Planning turns the query
 * into terms and builds the SQL and its MATCH expression without touching the database; running
 * binds the values and collects the scores. The plan and the query must belong together, since the
 * placeholders follow the query's chapter list. A database failure is reported on standard error
 * and answered with an empty list, so callers can't tell it from no match.
 */
#include "fts/search_chunks_fts.hpp"

#include <cstdio>

#include <sqlite3.h>

#include "db/statement.hpp"
#include "fts/fts_tokenize.hpp"

namespace vantle::fts {
namespace {

// Cuts a non-empty token string after its first `limit` terms; the number it had.
std::size_t keep_first_terms(std::string& tokens, std::size_t limit) {
    // Terms are counted as blanks plus one, hence the non-empty precondition. With limit 2, "a b
    // c" is cut at index 3 to "a b", and 3 is returned so the caller can tell that terms were
    // dropped.
    std::size_t terms = 1;
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != ' ') continue;
        if (terms == limit) cut = i;
        ++terms;
    }
    if (cut != std::string::npos) tokens.resize(cut);
    return terms;
}

}  // namespace

// Quoting makes a term a literal phrase, so words such as AND or NEAR are not read as operators,
// and an inner quote is doubled: the tokens a b"c become "a" OR "b""c". Joining with OR lets a row
// match on a single term.
std::string fts_match_expression(std::string_view tokens) {
    std::string out;
    out.reserve(tokens.size() * 2);
    std::size_t start = 0;
    while (true) {
        const std::size_t blank = tokens.find(' ', start);
        const std::string_view term =
            tokens.substr(start, blank == std::string_view::npos ? blank : blank - start);
        if (start > 0) out += " OR ";
        out.push_back('"');
        for (char c : term) {
            if (c == '"') out.push_back('"');
            // FTS5 reads the expression only up to a NUL, which would leave the phrase
            // unterminated; as a blank it separates the same tokens the index split there.
            out.push_back(c == '\0' ? ' ' : c);
        }
        out.push_back('"');
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    return out;
}

std::optional<FtsSearchPlan> plan_search_chunks_fts(const FtsSearchQuery& query) {
    std::string tokens = fts_tokenize(query.query);
    // SQLite takes a negative LIMIT as no limit, so such a top_k must not get through.
    if (tokens.empty() || query.top_k < 1) return std::nullopt;
    if (const std::size_t terms = keep_first_terms(tokens, kMaxQueryTerms); terms > kMaxQueryTerms)
        std::fprintf(stderr, "[fts] search_chunks_fts 查询有 %zu 个词，只取前 %zu 个\n", terms,
                     kMaxQueryTerms);
    FtsSearchPlan plan;
    plan.sql =
        "SELECT chunk_id, bm25(chunk_fts) AS rank FROM chunk_fts WHERE book_id = ? AND chunk_fts MATCH ?";
    // A list that is present but empty yields IN (), which SQLite accepts and which matches
    // nothing; an absent list leaves the chapters unrestricted.
    if (query.chapter_chunk_ids) {
        plan.sql += " AND chunk_id IN (SELECT id FROM paragraph_chunks WHERE chapter_chunk_id IN (";
        for (std::size_t i = 0; i < query.chapter_chunk_ids->size(); ++i) plan.sql += i == 0 ? "?" : ", ?";
        plan.sql += "))";
    }
    // bm25() gives better matches smaller values, so ascending order puts the best first.
    plan.sql += " ORDER BY rank LIMIT ?";
    plan.match = fts_match_expression(tokens);
    return plan;
}

std::vector<ChunkScore> run_search_chunks_fts(sqlite3* db, const FtsSearchQuery& query,
                                              const FtsSearchPlan& plan) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db, plan.sql.c_str(), static_cast<int>(plan.sql.size()), 0, &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        report_search_degraded(sqlite3_errmsg(db));
        return {};
    }
    db::Statement stmt(raw);
    int index = 0;
    Result<void> bound;
    // The first failure sticks and turns later binds into no-ops. The calls below must keep the
    // order of the placeholders in the SQL.
    const auto bind = [&](const auto& value) {
        if (bound.ok()) bound = stmt.bind(++index, value);
    };
    bind(query.book_id);
    bind(plan.match);
    if (query.chapter_chunk_ids) {
        for (const std::string& id : *query.chapter_chunk_ids) bind(id);
    }
    bind(query.top_k);
    if (!bound.ok()) {
        report_search_degraded(bound.error().message);
        return {};
    }

    std::vector<ChunkScore> hits;
    for (;;) {
        auto row = stmt.step();
        if (!row.ok()) {
            report_search_degraded(row.error().message);
            // Rows already collected are dropped, so a partial result is never returned.
            return {};
        }
        if (!*row) break;
        // Never written by our writers; a row without an id cannot be answered, so skip it.
        if (stmt.is_null(0)) continue;
        // The sign is flipped so that larger means better: a rank of -3.5 becomes 3.5, and the
        // order of the rows stays the same.
        hits.push_back({stmt.text(0), -static_cast<float>(stmt.real(1))});
    }
    return hits;
}

std::vector<ChunkScore> search_chunks_fts(sqlite3* db, const FtsSearchQuery& query) {
    const auto plan = plan_search_chunks_fts(query);
    return plan ? run_search_chunks_fts(db, query, *plan) : std::vector<ChunkScore>{};
}

void report_search_degraded(std::string_view error) {
    // A string_view need not end in NUL, so the length is passed along.
    std::fprintf(stderr, "[fts] search_chunks_fts 降级为空（表未就绪或 MATCH 语法异常）: %.*s\n",
                 static_cast<int>(error.size()), error.data());
}

std::string fts_search_result_json(const std::vector<ChunkScore>& results) {
    std::string out = "{\"results\":";
    append_chunk_scores_json(out, results);
    out.push_back('}');
    return out;
}

}  // namespace vantle::fts
