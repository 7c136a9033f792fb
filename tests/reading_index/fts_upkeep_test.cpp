// backfill_chunk_fts and update_chunk_contexts_batch through the dispatcher, on a database
// the page's migrations built.
#include "fts/fts_tokenize.hpp"
#include "reading_index/reading_index_db.hpp"

namespace vantle::reading_index {
namespace {

using json::Json;
using Strings = std::vector<std::string>;

// Checks how two commands keep the text index chunk_fts in step with paragraph_chunks: one adds
// missing rows, the other stores context texts and reindexes their chunks. The first test runs on
// an empty registry, so bad arguments must be reported before the database is looked up. The
// others share a fixture that writes two books through the chapter command, which also fills the
// index. They then delete rows, drop the table or add a trigger, call a command, and look at its
// answer and at what the tables hold.
TEST(FtsUpkeepCommands, ReadTheirArgumentsFirstThenAnswerDatabaseNotLoaded) {
    auto empty = std::make_shared<db::Registry>();
    auto call = [&](std::string_view command, const char* args) {
        auto parsed = json::parse(args);
        EXPECT_TRUE(parsed.ok()) << args;
        return call_command(empty, command, *parsed);
    };
    EXPECT_EQ(call("backfill_chunk_fts", R"({"bookId":"b"})"), "Database not loaded: sqlite:ostrelume.db");
    // An empty list is no shortcut: the missing database is still reported.
    EXPECT_EQ(call("update_chunk_contexts_batch", R"({"items":[]})"),
              "Database not loaded: sqlite:ostrelume.db");
    const std::string prefix = "invalid args `items` for command `update_chunk_contexts_batch`: ";
    EXPECT_EQ(
        call("update_chunk_contexts_batch", R"({"items":[{"chunkId":"p","bookId":"b","contextText":null}]})"),
        prefix + "invalid type: null, expected a string");
    EXPECT_EQ(call("update_chunk_contexts_batch", R"({"items":[{"chunkId":"p","contextText":"c"}]})"),
              prefix + "missing field `bookId`");
    // An item may also be an array holding its fields in order, but then it needs exactly three
    // elements.
    EXPECT_EQ(call("update_chunk_contexts_batch", R"({"items":[["p","b"]]})"),
              prefix + "invalid length 2, expected struct ChunkContextInput with 3 elements");
    EXPECT_EQ(call("update_chunk_contexts_batch", R"({"items":[["p","b","c","d"]]})"),
              prefix + "invalid length 4, expected struct ChunkContextInput with 3 elements");
    EXPECT_EQ(call("update_chunk_contexts_batch", R"({"items":["p"]})"),
              prefix + "invalid type: string \"p\", expected struct ChunkContextInput");
}

// Book b1 has three paragraphs and b2 has one, so a call for b1 that touched the other book would
// show up in q1's row.
class FtsUpkeepOnDatabase : public ReadingIndexDb {
protected:
    void SetUp() override {
        add_book("b1");
        add_book("b2");
        ASSERT_EQ(write_chapter(chapter("ch1", "b1", "c1"), Json{paragraph("p1", "b1", "ch1", "北京的冬天"),
                                                                 paragraph("p2", "b1", "ch1", "上海的夏天"),
                                                                 paragraph("p3", "b1", "ch1", "广州的春天")}),
                  "null");
        ASSERT_EQ(write_chapter(chapter("ch2", "b2", "c2"), Json{paragraph("q1", "b2", "ch2", "别的书")}),
                  "null");
    }

    // Ordering by rowid after chunk_id keeps duplicate rows apart, so a chunk indexed twice shows
    // as an extra entry.
    Strings fts_rows() {
        return db.column(
            "SELECT chunk_id || '|' || book_id || '|' || tokens FROM chunk_fts ORDER BY chunk_id, rowid");
    }
    // The expected tokens come from fts_tokenize itself, so these tests fix which document gets
    // indexed, not how it is cut into tokens.
    static std::string row(const std::string& chunk, const std::string& book, const std::string& document) {
        return chunk + "|" + book + "|" + fts::fts_tokenize(document);
    }
    std::string contexts(const Json& items) {
        return call("update_chunk_contexts_batch", Json{{"items", items}});
    }
    static Json ctx(const std::string& chunk, const std::string& book, const std::string& context) {
        return Json{{"chunkId", chunk}, {"bookId", book}, {"contextText", context}};
    }
};

TEST_F(FtsUpkeepOnDatabase, BackfillAddsTheMissingRowsOnceWithTheirContexts) {
    // Three cases for one backfill: p1 has a context with a lead-in naming its source, p2 an empty
    // one, and p3 still has NULL.
    db.exec("DELETE FROM chunk_fts WHERE book_id = 'b1';"
            "UPDATE paragraph_chunks SET context_text = '本段出自《地理》讲城市' WHERE id = 'p1';"
            "UPDATE paragraph_chunks SET context_text = '' WHERE id = 'p2'");
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "b1"}}), "3");
    // p1's document is its context without the lead-in, a newline, then the text. Empty and NULL
    // contexts both give the text alone.
    EXPECT_EQ(fts_rows(), (Strings{row("p1", "b1", "讲城市\n北京的冬天"), row("p2", "b1", "上海的夏天"),
                                   row("p3", "b1", "广州的春天"), row("q1", "b2", "别的书")}));
    // The answer counts rows added, so a second run gives 0, as do a book that is already complete
    // and an unknown one.
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "b1"}}), "0");
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "b2"}}), "0");
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "nobody"}}), "0");
    EXPECT_EQ(count("chunk_fts"), 4);

    // A row under the chunk's id counts whatever book it names.
    db.exec("DELETE FROM chunk_fts WHERE chunk_id = 'p3';"
            "INSERT INTO chunk_fts (tokens, chunk_id, book_id) VALUES ('x', 'p3', 'b2')");
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "b1"}}), "0");
    // The searched word stands in p1's context and not in its paragraph text, so this hit proves
    // that the context was indexed.
    EXPECT_EQ(hit_ids(call("search_chunks_fts", Json{{"bookId", "b1"}, {"query", "城市"}, {"topK", 5}})),
              Strings{"p1"});
}

TEST_F(FtsUpkeepOnDatabase, BackfillAnswersZeroSilentlyWithoutTheTable) {
    db.exec("DROP TABLE chunk_fts");
    ::testing::internal::CaptureStderr();
    // A missing table is no error here and nothing is logged, unlike in the context command, which
    // prints a notice.
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "b1"}}), "0");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(FtsUpkeepOnDatabase, ContextsAreStoredAndIndexedWithTheirChunks) {
    // Without its row p2 takes the insert path, while p1 and p3 take the update path in the same
    // call.
    db.exec("DELETE FROM chunk_fts WHERE chunk_id = 'p2'");
    ASSERT_EQ(contexts(Json{ctx("p1", "b2", "本段出自《地理》讲城市"), ctx("p2", "b2", "南方"),
                            ctx("nope", "b1", "无处"), ctx("p3", "b1", "")}),
              "null");
    // The column keeps the context whole, lead-in included; that part is dropped only from the
    // indexed document. The empty context is stored as an empty string, not as NULL.
    EXPECT_EQ(
        db.column(
            "SELECT id || '|' || coalesce(context_text, 'NULL') FROM paragraph_chunks WHERE book_id = 'b1' "
            "ORDER BY id"),
        (Strings{"p1|本段出自《地理》讲城市", "p2|南方", "p3|"}));
    // An existing row keeps its book; a new one takes its paragraph's, not the item's. The
    // unknown chunk gets nothing.
    EXPECT_EQ(fts_rows(), (Strings{row("p1", "b1", "讲城市\n北京的冬天"), row("p2", "b1", "南方\n上海的夏天"),
                                   row("p3", "b1", "\n广州的春天"), row("q1", "b2", "别的书")}));

    // The same chunk twice in one call: its one row ends with the second context.
    ASSERT_EQ(contexts(Json{ctx("p2", "b1", "第一次"), ctx("p2", "b1", "第二次")}), "null");
    // With no row at the start, the first item has to insert one and the second has to find and
    // update it within the same call.
    db.exec("DELETE FROM chunk_fts WHERE chunk_id = 'p3'");
    ASSERT_EQ(contexts(Json{ctx("p3", "b1", "第一次"), ctx("p3", "b1", "第二次")}), "null");
    EXPECT_EQ(fts_rows(),
              (Strings{row("p1", "b1", "讲城市\n北京的冬天"), row("p2", "b1", "第二次\n上海的夏天"),
                       row("p3", "b1", "第二次\n广州的春天"), row("q1", "b2", "别的书")}));
}

TEST_F(FtsUpkeepOnDatabase, ContextsAreStoredWithoutTheTableAndIndexedByALaterBackfill) {
    db.exec("DROP TABLE chunk_fts");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(contexts(Json::array()), "null");
    EXPECT_EQ(contexts(Json{ctx("p1", "b1", "本段出自《地理》讲城市"), ctx("p2", "b1", "南方")}), "null");
    // The notice comes once per call, not per item: one for the empty list and one for the two
    // items.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[fts] chunk_fts 表不存在，跳过本次 FTS 写入（等待迁移完成）\n"
              "[fts] chunk_fts 表不存在，跳过本次 FTS 写入（等待迁移完成）\n");
    EXPECT_EQ(
        db.column(
            "SELECT coalesce(context_text, 'NULL') FROM paragraph_chunks WHERE book_id = 'b1' ORDER BY id"),
        (Strings{"本段出自《地理》讲城市", "南方", "NULL"}));

    // Only tokens is searchable; the two UNINDEXED columns are just stored with the row.
    db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(tokens, chunk_id UNINDEXED, book_id "
            "UNINDEXED)");
    // The new table is empty, so all three paragraphs of b1 are added. q1 stays out because the
    // backfill is for one book.
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "b1"}}), "3");
    EXPECT_EQ(fts_rows(), (Strings{row("p1", "b1", "讲城市\n北京的冬天"), row("p2", "b1", "南方\n上海的夏天"),
                                   row("p3", "b1", "广州的春天")}));
}

TEST_F(FtsUpkeepOnDatabase, ContextsOfAFailedCallLeaveNothingBehind) {
    const Strings before = fts_rows();
    // Removing p2's row makes the failing call do an update for p1 and an insert for p2 before it
    // reaches p3, so both kinds of write have to be undone.
    db.exec("DELETE FROM chunk_fts WHERE chunk_id = 'p2'");
    const Strings without_p2 = fts_rows();
    // RAISE(ABORT) undoes just the statement that fired the trigger. The earlier items' changes
    // disappear only if the command rolls back its whole batch.
    db.exec("CREATE TRIGGER refuse_p3 BEFORE UPDATE OF context_text ON paragraph_chunks WHEN NEW.id = 'p3' "
            "BEGIN SELECT RAISE(ABORT, 'p3 refused'); END");
    EXPECT_EQ(contexts(Json{ctx("p1", "b1", "一"), ctx("p2", "b1", "二"), ctx("p3", "b1", "三")}),
              "p3 refused");
    EXPECT_EQ(fts_rows(), without_p2);
    EXPECT_EQ(db.column("SELECT count(*) FROM paragraph_chunks WHERE context_text IS NOT NULL"),
              Strings{"0"});
    // Guards the setup: had the delete removed nothing, the insert path would not have been tried.
    EXPECT_NE(before, without_p2);
}

}  // namespace
}  // namespace vantle::reading_index
