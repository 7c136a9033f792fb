// Our side of bench/fts. Usage:
//   fts_bench build DB CORPUS ROWS BOOKS   a chunk_fts of ROWS paragraphs spread over BOOKS books
//   fts_bench query DB BOOK QUERY RUNS     mean milliseconds of the search_chunks_fts command
//                                          (dispatcher, database frame, pool), then the same
//                                          statement with literals for the sqlite3 peer
// The query mode opens DB as the page would: DB must be named ostrelume.db.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/dispatcher.hpp"
#include "db/db_frame.hpp"
#include "fts/fts_tokenize.hpp"
#include "fts/search_chunks_fts.hpp"

namespace {

// The measured command's topK argument and the LIMIT of the printed statement both take this
// value, so the two sides always ask for the same number of rows.
constexpr std::int64_t kTopK = 20;

// Doubles each single quote, so it's becomes 'it''s'. The printed statement has no bound
// parameters, so its values must be quoted in the text.
std::string sql_literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Fills the table through one prepared insert inside a single transaction. A failed open, insert
// or final commit returns 1.
int build(const char* path, const char* corpus, int rows, int books) {
    std::ifstream in(corpus, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line, '\n');)
        if (!line.empty()) lines.push_back(line);
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK) return 1;
    // The BEGIN stays open until the COMMIT after the loop; without it every insert would be its
    // own transaction. The UNINDEXED columns are stored but not searched, so MATCH looks at tokens
    // only.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(tokens, chunk_id UNINDEXED, "
                 "book_id UNINDEXED);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO chunk_fts (tokens, chunk_id, book_id) VALUES (?, ?, ?)", -1, &insert,
                       nullptr);
    // The fixed seed makes the same corpus and ROWS give the same paragraphs on every build.
    std::mt19937 rng(42);
    for (int i = 0; i < rows; ++i) {
        // A paragraph of two to four corpus lines.
        std::string text;
        // rng() % 3 is 0 to 2, so k starts at 2, 3 or 4. The same line may be picked twice.
        for (int k = 2 + static_cast<int>(rng() % 3); k > 0; --k) text += lines[rng() % lines.size()];
        const std::string tokens = vantle::fts::fts_tokenize(text);
        const std::string id = "chunk-" + std::to_string(i);
        // Deals the rows out in turn: with 3 books, rows 0, 3 and 6 go to book-0, so book sizes
        // differ by at most one row.
        const std::string book = "book-" + std::to_string(i % books);
        // SQLITE_TRANSIENT makes SQLite copy the text, because bindings outlast the reset while
        // these strings end with the iteration.
        sqlite3_bind_text(insert, 1, tokens.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, book.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) return 1;
        sqlite3_reset(insert);
    }
    // The statement has to be finalized before sqlite3_close, which refuses to close a connection
    // that still has one.
    sqlite3_finalize(insert);
    // The optimize command merges the full-text index into one segment, so queries are timed on a
    // compact index.
    const int rc = sqlite3_exec(db, "COMMIT; INSERT INTO chunk_fts(chunk_fts) VALUES('optimize');", nullptr,
                                nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

int query(const char* path, const char* book, const char* text, int runs) {
    auto registry = std::make_shared<vantle::db::Registry>();
    if (!registry->load(vantle::db::APP_DB_URL, std::filesystem::path(path).parent_path()).ok()) return 1;
    const auto* command = vantle::app::find_command("search_chunks_fts");
    const vantle::json::Json args{{"bookId", book}, {"query", text}, {"topK", kTopK}};
    std::string answer;
    // A failed call leaves an empty answer, which is not a JSON document, so the parse after the
    // timed loop ends the run with 1.
    const auto once = [&] {
        auto r = vantle::app::run_command(*command, args, vantle::app::CommandContext{nullptr, registry});
        answer = r.ok() ? std::get<vantle::RawJson>(*r).text : std::string();
    };
    for (int i = 0; i < 3; ++i) once();  // warm the page cache
    const auto a = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) once();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count() / runs;
    const auto parsed = vantle::json::parse(answer);
    if (!parsed.ok()) return 1;
    const std::size_t hits = (*parsed)["results"].size();
    const std::string tokens = vantle::fts::fts_tokenize(text);
    std::printf("mean_ms %.4f\nhits %zu\nterms %zu\n", ms, hits,
                static_cast<std::size_t>(std::count(tokens.begin(), tokens.end(), ' ') + 1));
    // bm25 gives better matches smaller numbers, so the ascending order puts the best first. The
    // match expression is built from the tokens of the same query text.
    std::printf("sql SELECT chunk_id, bm25(chunk_fts) AS rank FROM chunk_fts WHERE book_id = %s AND "
                "chunk_fts MATCH %s "
                "ORDER BY rank LIMIT %lld;\n",
                sql_literal(book).c_str(), sql_literal(vantle::fts::fts_match_expression(tokens)).c_str(),
                static_cast<long long>(kTopK));
    return 0;
}

}  // namespace

// Exit code 2 means wrong usage, as distinct from 1 for work that failed.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "build" && argc == 6) return build(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "query" && argc == 6) return query(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    std::fprintf(stderr, "usage: fts_bench build DB CORPUS ROWS BOOKS | query DB BOOK QUERY RUNS\n");
    return 2;
}
