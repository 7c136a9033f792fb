// The full-text search on a real SQLite file holding the reading index's tables.
#include "fts/search_chunks_fts.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "fts/fts_tokenize.hpp"

namespace vantle::fts {
namespace {

namespace fs = std::filesystem;

// Runs full-text searches against a database built anew for each test and checks which chunks come
// back, in what order, and at what cost in statements and log lines. The fixture creates the two
// tables, then attaches a trace that counts statements. Tests fill the tables through index(),
// which stores tokenized text, and query through search(), which resets the count and fixes the
// book to "book-a". A statement count therefore describes the latest search alone. The last test
// needs no database and checks only the JSON form of the results.
class SearchChunksFts : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel out of each other's folders; a
        // leftover of the same name is removed first.
        dir_ = fs::temp_directory_path() / ("vantle-fts-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(sqlite3_open_v2((dir_ / "ostrelume.db").c_str(), &db_,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        exec("CREATE TABLE paragraph_chunks (id TEXT PRIMARY KEY, book_id TEXT NOT NULL, chapter_chunk_id "
             "TEXT NOT NULL,"
             " text TEXT NOT NULL, char_count INTEGER NOT NULL DEFAULT 0, cfi_start TEXT, cfi_end TEXT,"
             " seq INTEGER NOT NULL DEFAULT 0, context_text TEXT, struct_group_id TEXT)");
        exec("CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(tokens, chunk_id UNINDEXED, book_id "
             "UNINDEXED)");
        // Attached after the CREATE statements, so they are not counted. SQLite keeps the pointer
        // to statements_, so the counter has to outlive the connection.
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, count_statement, &statements_);
    }
    void TearDown() override {
        sqlite3_close(db_);
        fs::remove_all(dir_);
    }

    // Counts the statements run on the connection, leaving out those FTS5 runs itself to
    // serve them (always schema-qualified: PRAGMA 'main'.data_version, 'main'.'chunk_fts_idx').
    static int count_statement(unsigned, void* counter, void* stmt, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql == nullptr || std::string_view(sql).find("'main'.") == std::string_view::npos)
            ++*static_cast<int*>(counter);
        return 0;
    }

    // A failed ASSERT returns from this helper only; the calling test goes on, marked as failed.
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }

    // Stores a paragraph chunk and its full-text row, as the chapter writer does.
    void index(const std::string& id, const std::string& book, const std::string& chapter,
               const std::string& text) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db_, "INSERT INTO paragraph_chunks (id, book_id, chapter_chunk_id, text) VALUES (?, ?, ?, ?)", -1,
            &s, nullptr);
        // SQLite numbers parameters from 1, hence ++i before the bind. The order of this list must
        // match the columns in the INSERT.
        for (int i = 0; const std::string* v : {&id, &book, &chapter, &text})
            sqlite3_bind_text(s, ++i, v->c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_prepare_v2(db_, "INSERT INTO chunk_fts (tokens, chunk_id, book_id) VALUES (?, ?, ?)", -1, &s,
                           nullptr);
        // The index holds the terms of fts_tokenize, not the raw text: that is how 北京大学 can also
        // be found by 北京.
        const std::string tokens = fts_tokenize(text);
        for (int i = 0; const std::string* v : {&tokens, &id, &book})
            sqlite3_bind_text(s, ++i, v->c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }

    std::vector<ChunkScore> search(const std::string& query, std::int64_t top_k = 10,
                                   std::optional<std::vector<std::string>> chapters = std::nullopt) {
        // Drops the statements counted while the test filled the tables or searched before.
        statements_ = 0;
        return search_chunks_fts(db_, {"book-a", query, top_k, std::move(chapters)});
    }

    // Keeps the order of the hits, so comparing the ids also checks the ranking.
    static std::vector<std::string> ids(const std::vector<ChunkScore>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h.chunk_id);
        return out;
    }

    // Three chunks of book-a contain 北京 (a1, a2, a4) and a3 does not. b1 repeats 北京大学 in another
    // book, to show up if the book filter fails.
    void index_library() {
        index("a1", "book-a", "ch1", "我在北京大学读书，图书馆很大。");
        index("a2", "book-a", "ch1", "北京的秋天很美，北京大学的银杏叶黄了。北京大学！");
        index("a3", "book-a", "ch2", "上海的夜晚灯火通明。");
        index("a4", "book-a", "ch2", "他在北京工作了三年。");
        index("b1", "book-b", "ch9", "北京大学 北京大学 北京大学");
    }

    fs::path dir_;
    sqlite3* db_ = nullptr;
    int statements_ = 0;
};

TEST_F(SearchChunksFts, FindsAnIndexedParagraphByWordAndBySubword) {
    index("c1", "book-a", "ch1", "我在北京大学读书");
    for (const char* query : {"北京大学", "北京", "北京大学读书"}) {
        const auto hits = search(query, 5);
        ASSERT_EQ(ids(hits), std::vector<std::string>{"c1"}) << query;
        // Only the sign is checked: a hit's score is expected to be positive, and the ranking test
        // expects larger to be better.
        EXPECT_GT(hits[0].score, 0) << query;
    }
}

TEST_F(SearchChunksFts, RanksBestFirstWithinTheBookAndTheLimit) {
    index_library();
    // b1 would rank first, but it belongs to another book.
    const auto hits = search("北京大学 银杏", 10);
    // a2 holds 北京大学 twice and a1 once; a4 matches only through the shorter term 北京, and a3 shares
    // no term with the query.
    ASSERT_EQ(ids(hits), (std::vector<std::string>{"a2", "a1", "a4"}));
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GT(hits[i - 1].score, hits[i].score);
    EXPECT_EQ(ids(search("北京大学 银杏", 2)), (std::vector<std::string>{"a2", "a1"}));
    // Counts the search with limit 2 alone, as search() starts again from zero.
    EXPECT_EQ(statements_, 1);
}

TEST_F(SearchChunksFts, ChapterListRestrictsTheSearch) {
    index_library();
    // ch2 holds a3 and a4, but only a4 contains 北京.
    EXPECT_EQ(ids(search("北京", 10, std::vector<std::string>{"ch2"})), std::vector<std::string>{"a4"});
    // ch9 belongs to book-b, so naming it must not bring in b1: the chapter list narrows the book
    // and never widens it.
    EXPECT_EQ(ids(search("北京", 10, std::vector<std::string>{"ch2", "ch9"})),
              std::vector<std::string>{"a4"});
    // An empty list runs the statement and finds nothing; no list means the whole book.
    EXPECT_TRUE(search("北京", 10, std::vector<std::string>{}).empty());
    EXPECT_EQ(statements_, 1);
    EXPECT_EQ(search("北京", 10).size(), 3u);
}

TEST_F(SearchChunksFts, BlankQueriesAndNonPositiveLimitsRunNoStatement) {
    index_library();
    // Three blank queries, the last made of ideographic spaces, then a zero and a negative limit
    // with a query that would otherwise find rows.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"", 5}, {"  \t\n", 5}, {"\u3000\u3000", 5}, {"北京", 0}, {"北京", -3}};
    for (const auto& [query, top_k] : cases) {
        EXPECT_TRUE(search(query, top_k).empty()) << query << " " << top_k;
        EXPECT_EQ(statements_, 0) << query << " " << top_k;
    }
}

// Whatever the user types, the quoting keeps FTS5's query syntax out of reach: no error,
// no degrade line; at worst no hits.
TEST_F(SearchChunksFts, AnyQueryTextIsSearchedSafely) {
    index_library();
    // A chunk that contains operators and punctuation as text, so queries made of them have
    // something to match.
    index("a5", "book-a", "ch3", "他说\"你好\" AND OR NOT NEAR(a b) * ^ tokens:北京 c++ 100%");
    using namespace std::string_literals;
    // The s suffix on the last two keeps the bytes after the NUL; a plain literal would be cut
    // there when converted to a string.
    const std::string queries[] = {"a\"b", "\"", "\"\"\"", "AND", "OR NOT", "NEAR(北京 上海)", "*", "北京*",
                                   "^北京", "tokens:北京", "chunk_id:a1", "(", ")", "-", "+", "{tokens}",
                                   "，。！", "……", "'", "北京\" OR \"上海", "\\", "c++", "100%", "NOT 北京",
                                   // FTS5 would stop reading the expression at a NUL.
                                   "北京\0上海"s, "\0\""s};
    for (const std::string& query : queries) {
        testing::internal::CaptureStderr();
        const auto hits = search(query, 10);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << query;
        // Ids in book-a start with 'a', so a query that got round the book filter would show as
        // b1.
        for (const auto& h : hits) EXPECT_EQ(h.chunk_id.front(), 'a') << query;
    }
    // The quotes and OR are terms like the rest: 北京 finds a1, a2, a4 and a5, and 上海 adds a3.
    // Sorted because the ranking does not matter here.
    auto both = ids(search("北京\" OR \"上海"));
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{"a1", "a2", "a3", "a4", "a5"}));
    EXPECT_EQ(ids(search("NEAR(")), std::vector<std::string>{"a5"});
    // The NUL must not cost the term before it: 上海 still finds a3.
    EXPECT_EQ(search("上海\0"s).size(), 1u);
}

// A query's cost grows with its terms while it holds the database: only the first 256 count.
TEST_F(SearchChunksFts, ALongQueryIsCutToItsFirstTermsWithOneLine) {
    // The two chunks sit on either side of the limit: counting starts at term0, so term255 is the
    // 256th term and term256 the 257th.
    index("c255", "book-a", "ch1", "term255 在这里");
    index("c256", "book-a", "ch1", "term256 在这里");
    const auto query_of = [](int terms) {
        std::string q;
        for (int i = 0; i < terms; ++i) q += "term" + std::to_string(i) + " ";
        return q;
    };
    // Number of terms, expected hits, expected stderr. At 256 nothing is cut and nothing is
    // logged; from 257 on c256 stays unfound although the query names its term.
    const std::tuple<int, std::vector<std::string>, std::string> cases[] = {
        {256, {"c255"}, ""},
        {257, {"c255"}, "[fts] search_chunks_fts 查询有 257 个词，只取前 256 个\n"},
        {5000, {"c255"}, "[fts] search_chunks_fts 查询有 5000 个词，只取前 256 个\n"},
    };
    for (const auto& [terms, hits, line] : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ids(search(query_of(terms))), hits) << terms;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line) << terms;
    }
    // Planning 300 terms logs the cut as well; the line is captured and dropped to keep it out of
    // the test output.
    testing::internal::CaptureStderr();
    const auto plan = plan_search_chunks_fts({"book-a", query_of(300), 10, std::nullopt});
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->match.starts_with("\"term0\" OR \"term1\" OR ")) << plan->match;
    EXPECT_TRUE(plan->match.ends_with(" OR \"term255\"")) << plan->match;
}

TEST_F(SearchChunksFts, MissingTableDegradesToNoHitsWithOneLine) {
    index_library();
    // Only the full-text table goes, so the error comes from the search statement itself and its
    // text ends the expected line.
    exec("DROP TABLE chunk_fts");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(search("北京").empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[fts] search_chunks_fts 降级为空（表未就绪或 MATCH 语法异常）: no such table: chunk_fts\n");
}

TEST(FtsSearchResultJson, WritesShortestFloatsAndNullForNonFinite) {
    const std::vector<ChunkScore> hits = {
        {"a\"1", 0.1f}, {"b", 2.5f}, {"c", std::nanf("")}, {"d", -INFINITY}, {"e", 1e-7f}};
    // 0.1f must appear as 0.1, the shortest text that reads back as the same float, not as its
    // longer double value. JSON has no NaN or infinity, so those scores become null while their
    // hits stay in the list.
    EXPECT_EQ(
        fts_search_result_json(hits),
        R"({"results":[{"chunkId":"a\"1","score":0.1},{"chunkId":"b","score":2.5},{"chunkId":"c","score":null},)"
        R"({"chunkId":"d","score":null},{"chunkId":"e","score":1e-07}]})");
    EXPECT_EQ(fts_search_result_json({}), R"({"results":[]})");
}

}  // namespace
}  // namespace vantle::fts
