// The search_chunks_fts command through the dispatcher, on the database the page opened.
#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "db/db_frame.hpp"
#include "db/page_ops.hpp"
#include "fakes/temp_dir.hpp"
#include "fts/fts_tokenize.hpp"

namespace vantle::app {
namespace {

using json::Json;

// The command's answer as text: the JSON it answers, or the error.
std::string search(const std::shared_ptr<db::Registry>& registry, const Json& args) {
    // The registry is the only part of the context that is set, so a null one stands for a page
    // that never opened a database.
    auto r = run_command(*find_command("search_chunks_fts"), args, CommandContext{nullptr, registry});
    if (!r.ok()) return r.error().message;
    // A raw answer is returned byte for byte, while a parsed one is dumped, so tests can compare
    // the exact text in both cases.
    if (const auto* raw = std::get_if<RawJson>(&*r)) return raw->text;
    return json::dump(std::get<Json>(*r));
}

TEST(SearchChunksFtsCommand, AnswersDatabaseNotLoadedEvenForABlankQuery) {
    // No database can mean two things: no registry at all, or a registry in which nothing has been
    // loaded. Both must give the same message, and a blank query must not short-cut to an empty
    // result.
    for (const auto& registry : {std::shared_ptr<db::Registry>{}, std::make_shared<db::Registry>()}) {
        for (const char* query : {"北京", "", "  "}) {
            EXPECT_EQ(search(registry, Json{{"bookId", "b"}, {"query", query}, {"topK", 5}}),
                      "Database not loaded: sqlite:ostrelume.db");
        }
    }
    // Arguments are read first.
    EXPECT_EQ(search(nullptr, Json{{"bookId", "b"}, {"query", "x"}, {"topK", 1.5}}),
              "invalid args `topK` for command `search_chunks_fts`: invalid type: floating point `1.5`, "
              "expected i64");
}

// Loads a real database into the registry under APP_DB_URL and hands that same registry to the
// command. The tables are made here by hand, so their columns must keep matching what the command
// reads.
class SearchChunksFtsCommandOnDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading comes first, because page() sends its SQL to the database registered under this
        // URL.
        ASSERT_TRUE(registry->load(db::APP_DB_URL, dir.path()).ok());
        // The FTS table holds prepared tokens and not the text itself. The UNINDEXED columns are
        // stored with each row, but a MATCH never finds anything in them.
        page("CREATE TABLE paragraph_chunks (id TEXT PRIMARY KEY, book_id TEXT NOT NULL, chapter_chunk_id "
             "TEXT NOT NULL,"
             " text TEXT NOT NULL);"
             "CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(tokens, chunk_id UNINDEXED, book_id "
             "UNINDEXED)");
        // c1 and c3 both contain 北京大学 and c2 only 北京. c3 belongs to the other book, so it must
        // stay out of the results for book-a.
        index("c1", "book-a", "ch1", "我在北京大学读书");
        index("c2", "book-a", "ch2", "北京的冬天很冷");
        index("c3", "book-b", "ch3", "北京大学");
    }

    // Runs one SQL string as the page would, with values bound to its placeholders. A failed
    // ASSERT leaves only this helper, so the calling test goes on with its next line.
    void page(const std::string& sql, Json values = Json::array()) {
        auto r = db::page_execute(
            *registry, Json{{"db", db::APP_DB_URL}, {"query", sql}, {"values", std::move(values)}});
        ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
    }

    // Writes a chunk to both tables under one id: the plain text to paragraph_chunks and the
    // output of fts_tokenize to chunk_fts.
    void index(const char* id, const char* book, const char* chapter, const char* text) {
        page("INSERT INTO paragraph_chunks VALUES (?, ?, ?, ?)", Json{id, book, chapter, text});
        page("INSERT INTO chunk_fts (tokens, chunk_id, book_id) VALUES (?, ?, ?)",
             Json{fts::fts_tokenize(text), id, book});
    }

    // The hits' ids, after checking the answer's shape and that scores fall.
    std::vector<std::string> hits(const Json& args) {
        auto answer = json::parse(search(registry, args));
        EXPECT_TRUE(answer.ok());
        std::vector<std::string> ids;
        if (!answer.ok()) return ids;
        // The answer object has one key, "results", and nothing beside it.
        EXPECT_EQ(answer->size(), 1u);
        // Starting at infinity lets the first score pass. The comparison below allows equal
        // scores, so a tie is not a failure.
        double last = INFINITY;
        for (const auto& hit : (*answer)["results"]) {
            EXPECT_EQ(hit.begin().key(), "chunkId");
            EXPECT_GT(hit["score"].get<double>(), 0);
            EXPECT_LE(hit["score"].get<double>(), last);
            last = hit["score"].get<double>();
            ids.push_back(hit["chunkId"].get<std::string>());
        }
        return ids;
    }

    fakes::TempDir dir;
    std::shared_ptr<db::Registry> registry = std::make_shared<db::Registry>();
};

TEST_F(SearchChunksFtsCommandOnDatabase, RanksTheBooksChunks) {
    using Ids = std::vector<std::string>;
    // c1 holds the whole phrase and c2 only its first half, yet both are hits; the fuller match
    // comes first. With topK 1 the list is cut after c1.
    EXPECT_EQ(hits(Json{{"bookId", "book-a"}, {"query", "北京大学"}, {"topK", 5}}), (Ids{"c1", "c2"}));
    EXPECT_EQ(hits(Json{{"bookId", "book-a"}, {"query", "北京大学"}, {"topK", 1}}), (Ids{"c1"}));
    // Both chunks contain 北京 once, and c2 is the shorter text, 7 characters against 8. A null
    // chapterChunkIds filters nothing.
    EXPECT_EQ(hits(Json{{"bookId", "book-a"}, {"query", "北京"}, {"topK", 5}, {"chapterChunkIds", nullptr}}),
              (Ids{"c2", "c1"}));
    EXPECT_EQ(hits(Json{{"bookId", "book-a"}, {"query", "北京"}, {"topK", 5}, {"chapterChunkIds", {"ch2"}}}),
              (Ids{"c2"}));
    // An empty array is a filter that no chapter passes, unlike the null above.
    EXPECT_EQ(
        hits(Json{{"bookId", "book-a"}, {"query", "北京"}, {"topK", 5}, {"chapterChunkIds", Json::array()}}),
        Ids{});
    // A quote and the word OR mean something in FTS5 query syntax; the command still has to answer
    // in its usual shape.
    EXPECT_EQ(hits(Json{{"bookId", "book-a"}, {"query", "a\"b OR"}, {"topK", 5}}), Ids{});
    // With a database loaded a blank query is an empty result, where without one it was an error.
    EXPECT_EQ(search(registry, Json{{"bookId", "book-a"}, {"query", " "}, {"topK", 5}}), R"({"results":[]})");
}

TEST_F(SearchChunksFtsCommandOnDatabase, MissingTableDegradesToNoHits) {
    page("DROP TABLE chunk_fts");
    // Capturing starts before the command runs. The whole of stderr is compared below, so a second
    // line of output would fail the test too.
    testing::internal::CaptureStderr();
    EXPECT_EQ(search(registry, Json{{"bookId", "book-a"}, {"query", "北京"}, {"topK", 5}}),
              R"({"results":[]})");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[fts] search_chunks_fts 降级为空（表未就绪或 MATCH 语法异常）: no such table: chunk_fts\n");
}

}  // namespace
}  // namespace vantle::app
