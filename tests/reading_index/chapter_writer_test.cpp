// write_chapter_phase1 through the dispatcher, on a database the page's migrations built.
#include "fakes/case_name.hpp"
#include "fts/fts_tokenize.hpp"
#include "reading_index/reading_index_db.hpp"

namespace vantle::reading_index {
namespace {

using json::Json;
using Strings = std::vector<std::string>;

// These tests send write_chapter_phase1 good and bad chapters and then read the tables back with
// SQL. The command's answer and its error message come back as the same kind of string, so "null"
// means success and anything else is compared as the error. Malformed arguments are tried on an
// empty registry, since they are refused before a database is needed. The remaining tests write to
// a real schema and check that a chapter is replaced as a whole, that a failure changes nothing,
// and that the full-text rows match the stored paragraphs.
struct ArgCase {
    const char* args;
    const char* error;
};

class ChapterWriterArguments : public ::testing::TestWithParam<ArgCase> {};

// Read before the database is looked for, so an empty registry is enough.
TEST_P(ChapterWriterArguments, AreRefusedBeforeAnyDatabaseWork) {
    // The text must be valid JSON, so that the refusal comes from reading the arguments and not
    // from the parser.
    auto parsed = json::parse(GetParam().args);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(call_command(std::make_shared<db::Registry>(), "write_chapter_phase1", *parsed),
              GetParam().error);
}

// A string literal that joins with the raw strings on either side of it. It is a valid chapter
// with its three optional fields left out, so a case that uses it can only fail on a later
// argument.
#define CHAPTER R"({"id":"ch","bookId":"b","chapterHref":"c.xhtml","charCount":1,"summaryOrder":0})"
// A record may be an object or an array. An object can leave out optional fields, but an array
// needs every position: a chapter of seven elements is too short and one of nine too long, each
// with its own wording. Numbers are strict as well, so 1.0 is no i64.
INSTANTIATE_TEST_SUITE_P(
    Records, ChapterWriterArguments,
    ::testing::Values(
        ArgCase{
            R"({"chapterChunk":{"id":"ch","bookId":"b","chapterHref":"c","summaryOrder":0},"paragraphChunks":[],"sentences":[]})",
            "invalid args `chapterChunk` for command `write_chapter_phase1`: missing field `charCount`"},
        ArgCase{R"({"chapterChunk":["ch","b","c",null,1,null,null],"paragraphChunks":[],"sentences":[]})",
                "invalid args `chapterChunk` for command `write_chapter_phase1`: invalid length 7, expected "
                "struct "
                "ChapterChunkInput with 8 elements"},
        ArgCase{
            R"({"chapterChunk":["ch","b","c",null,1,null,null,0,"x"],"paragraphChunks":[],"sentences":[]})",
            "invalid args `chapterChunk` for command `write_chapter_phase1`: invalid length 9, expected "
            "fewer "
            "elements in array"},
        ArgCase{R"({"chapterChunk":"ch","paragraphChunks":[],"sentences":[]})",
                "invalid args `chapterChunk` for command `write_chapter_phase1`: invalid type: string "
                "\"ch\", expected "
                "struct ChapterChunkInput"},
        ArgCase{
            R"({"chapterChunk":{"id":"ch","bookId":"b","chapterHref":"c","charCount":1.0,"summaryOrder":0},"paragraphChunks":[],"sentences":[]})",
            "invalid args `chapterChunk` for command `write_chapter_phase1`: invalid type: floating point "
            "`1.0`, "
            "expected i64"},
        // An optional field left out of the array form still counts.
        ArgCase{R"({"chapterChunk":)" CHAPTER
                R"(,"paragraphChunks":[["p","b","ch","t",1,null,null,0]],"sentences":[]})",
                "invalid args `paragraphChunks` for command `write_chapter_phase1`: invalid length 8, "
                "expected struct "
                "ParagraphChunkInput with 9 elements"},
        ArgCase{R"({"chapterChunk":)" CHAPTER R"(,"paragraphChunks":[7],"sentences":[]})",
                "invalid args `paragraphChunks` for command `write_chapter_phase1`: invalid type: integer "
                "`7`, expected "
                "struct ParagraphChunkInput"},
        ArgCase{R"({"chapterChunk":)" CHAPTER R"(,"paragraphChunks":[],"sentences":[{"id":"s"}]})",
                "invalid args `sentences` for command `write_chapter_phase1`: missing field `bookId`"},
        ArgCase{R"({"chapterChunk":)" CHAPTER R"(,"paragraphChunks":[]})",
                "invalid args `sentences` for command `write_chapter_phase1`: command write_chapter_phase1 "
                "missing "
                "required key sentences"}),
    [](const ::testing::TestParamInfo<ArgCase>& info) {
        // gtest needs a unique name for each case, made of letters, digits and underscores, so the
        // error text cannot serve as it is.
        return fakes::case_name(info.index, fakes::refusal(info.param.error));
    });

TEST(ChapterWriter, AnswersDatabaseNotLoadedBeforeThePageOpenedIt) {
    auto args = json::parse(R"({"chapterChunk":)" CHAPTER R"(,"paragraphChunks":[],"sentences":[]})");
    ASSERT_TRUE(args.ok());
    // These arguments pass the checks, so the call gets as far as looking up the database and
    // fails there.
    EXPECT_EQ(call_command(std::make_shared<db::Registry>(), "write_chapter_phase1", *args),
              "Database not loaded: sqlite:ostrelume.db");
}

class ChapterWriterOnDatabase : public ReadingIndexDb {
protected:
    void SetUp() override {
        // Chapters and sentences refer to their book by foreign key, so the book has to exist
        // before a test writes any.
        add_book("b1");
        add_book("b2");
    }

    // Every row the index holds for book b1, table by table, in a stable order.
    Json index_of_b1() {
        // Only the chapters are filtered by book; the other tables are read whole, so a stray row
        // under any book changes the result. Each query is ordered by id, which lets two snapshots
        // be compared with ==. Chapter timestamps are left out.
        return Json{
            {"chapters",
             db.rows("SELECT id, chapter_href, chapter_title, char_count, cfi_start, summary_order, "
                     "extraction_status FROM chapter_chunks WHERE book_id = 'b1' ORDER BY id")},
            {"paragraphs",
             db.rows("SELECT id, book_id, chapter_chunk_id, text, seq, struct_group_id, context_text "
                     "FROM paragraph_chunks ORDER BY id")},
            {"sentences",
             db.rows("SELECT id, chapter_href, chunk_id, ordinal, created_at FROM sentences ORDER BY id")},
            {"fts", db.rows("SELECT chunk_id, book_id, tokens FROM chunk_fts ORDER BY chunk_id")},
            {"embeddings", db.rows("SELECT chunk_id FROM chunk_embeddings ORDER BY chunk_id")},
        };
    }
};

TEST_F(ChapterWriterOnDatabase, WritesAChapterThatBothSearchesFind) {
    // Mixes Chinese with Latin words, so the stored tokens cover both kinds of text.
    const std::string text1 = "我在北京大学读书，Hello World";
    const std::string text2 = "冬天的上海很冷";
    ASSERT_EQ(write_chapter(
                  chapter("ch1", "b1", "c1.xhtml"),
                  Json{paragraph("p1", "b1", "ch1", text1, 0), paragraph("p2", "b1", "ch1", text2, 1)},
                  Json{sentence("s1", "b1", "c1.xhtml", "p1", 0), sentence("s2", "b1", "c1.xhtml", "p1", 1),
                       sentence("s3", "b1", "c1.xhtml", "p2", 2)}),
              "null");

    // SQLite gives 1 for a true comparison, so the two timestamps can be checked without knowing
    // the clock.
    EXPECT_EQ(
        db.rows("SELECT id, chapter_title, extraction_status, created_at = updated_at AS same FROM "
                "chapter_chunks"),
        Json::parse(R"([{"id":"ch1","chapter_title":"Title ch1","extraction_status":"pending","same":1}])"));
    EXPECT_EQ(db.column("SELECT id FROM paragraph_chunks ORDER BY seq"), (Strings{"p1", "p2"}));
    EXPECT_EQ(db.column("SELECT id FROM sentences ORDER BY ordinal"), (Strings{"s1", "s2", "s3"}));
    // The expected tokens come from the same tokenizer, so this checks what the writer stores
    // under each id, not how text is split.
    EXPECT_EQ(db.rows("SELECT chunk_id, book_id, tokens FROM chunk_fts ORDER BY chunk_id"),
              (Json{{{"chunk_id", "p1"}, {"book_id", "b1"}, {"tokens", fts::fts_tokenize(text1)}},
                    {{"chunk_id", "p2"}, {"book_id", "b1"}, {"tokens", fts::fts_tokenize(text2)}}}));
    // Writing a chapter also creates the book's status row, with both phases still open.
    EXPECT_EQ(
        db.rows("SELECT phase1_done, phase2_done, created_at = updated_at AS same FROM mm_book_status WHERE "
                "book_id = 'b1'"),
        Json::parse(R"([{"phase1_done":0,"phase2_done":0,"same":1}])"));

    // Only the second paragraph mentions 上海, so a limit of five still gives one hit.
    EXPECT_EQ(hit_ids(call("search_chunks_fts", Json{{"bookId", "b1"}, {"query", "上海"}, {"topK", 5}})),
              Strings{"p2"});
    // Each embedding is given as an array by position; the number after the vector is its length,
    // here 2.
    ASSERT_EQ(call("write_chunk_embeddings_batch",
                   Json{{"embeddings", Json{Json{"p1", "b1", Json{1, 0}, 2, "m", 1},
                                            Json{"p2", "b1", Json{0, 1}, 2, "m", 1}}}}),
              "null");
    // The score is the cosine: for (1,1) and (1,0) that is 1 / (√2 · 1), or 0.70710677 in single
    // precision. (0,1) gives the same, and the tie comes back with p1 first.
    EXPECT_EQ(
        call("search_similar_chunks", Json{{"bookId", "b1"},
                                           {"queryEmbedding", Json{1, 1}},
                                           {"topK", 5},
                                           {"chapterChunkIds", Json{"ch1"}}}),
        R"({"results":[{"chunkId":"p1","score":0.70710677},{"chunkId":"p2","score":0.70710677}],"skipped":0})");
}

TEST_F(ChapterWriterOnDatabase, ReplacesEverythingTheIndexHeldForTheChapter) {
    ASSERT_EQ(
        write_chapter(chapter("ch1", "b1", "c1.xhtml"),
                      Json{paragraph("p1", "b1", "ch1", "旧的段落"), paragraph("p2", "b1", "ch1", "第二段")},
                      Json{sentence("s1", "b1", "c1.xhtml", "p1", 0)}),
        "null");
    // Only p1 gets an embedding, because p1 is the id that returns with other text below.
    ASSERT_EQ(call("write_chunk_embeddings_batch",
                   Json{{"embeddings", Json{Json{"p1", "b1", Json{1.0}, 1, "m", 1}}}}),
              "null");
    // A chapter of the same book under another reference stays.
    ASSERT_EQ(write_chapter(chapter("ch9", "b1", "c9.xhtml"), Json{paragraph("p9", "b1", "ch9", "别的章节")}),
              "null");
    // Moves the timestamps far into the past, so that rows written later stand out without a wait,
    // and sets a phase flag to see whether the next write clears it.
    db.exec("UPDATE chapter_chunks SET created_at = 1, updated_at = 1 WHERE id = 'ch1';"
            "UPDATE mm_book_status SET created_at = 5, updated_at = 5, phase1_done = 1");

    // The same book and reference under a new chapter id; p1 comes back with new text.
    ASSERT_EQ(write_chapter(chapter("ch2", "b1", "c1.xhtml"), Json{paragraph("p1", "b1", "ch2", "新的段落")},
                            Json{sentence("s2", "b1", "c1.xhtml", "p1", 0)}),
              "null");
    // ch1 is gone although the second call never named it: the old chapter is found by book and
    // reference, not by id. ch9 shares the book but not the reference.
    EXPECT_EQ(db.column("SELECT id FROM chapter_chunks ORDER BY id"), (Strings{"ch2", "ch9"}));
    // p2 was not in the second call and is removed, while p1 now hangs on the new chapter.
    EXPECT_EQ(
        db.column("SELECT id || ':' || chapter_chunk_id || ':' || text FROM paragraph_chunks ORDER BY id"),
        (Strings{"p1:ch2:新的段落", "p9:ch9:别的章节"}));
    EXPECT_EQ(db.column("SELECT id FROM sentences"), (Strings{"s2"}));
    // A virtual table has no foreign keys, so no cascade clears its rows. Had the old ones been
    // left behind, p1 would appear twice and p2 would still be listed.
    EXPECT_EQ(db.column("SELECT chunk_id || ':' || tokens FROM chunk_fts ORDER BY chunk_id"),
              (Strings{"p1:" + fts::fts_tokenize("新的段落"), "p9:" + fts::fts_tokenize("别的章节")}));
    // The id p1 is in use again, but its old vector described the old text and would give false
    // matches.
    EXPECT_EQ(count("chunk_embeddings"), 0);  // gone with the old paragraph row
    // A creation time above 1 shows that the chapter row is new and did not inherit the old row's
    // times.
    EXPECT_EQ(db.rows("SELECT created_at > 1 AND created_at = updated_at AS fresh FROM chapter_chunks WHERE "
                      "id = 'ch2'"),
              Json::parse(R"([{"fresh":1}])"));
    // The status row is updated in place: it keeps its creation time and the finished phase, and
    // only updated_at moves on.
    EXPECT_EQ(db.rows("SELECT created_at, updated_at > 5 AS touched, phase1_done FROM mm_book_status"),
              Json::parse(R"([{"created_at":5,"touched":1,"phase1_done":1}])"));
}

TEST_F(ChapterWriterOnDatabase, WritesNothingWhenAStatementFails) {
    ASSERT_EQ(write_chapter(chapter("ch1", "b1", "c1.xhtml"),
                            Json{paragraph("p1", "b1", "ch1", "原来的段落")},
                            Json{sentence("s1", "b1", "c1.xhtml", "p1", 0)}),
              "null");
    // Taken before the failing calls. The first of them reuses ch1's book and reference, so it
    // sets out to replace these very rows.
    const Json before = index_of_b1();
    // Selects every column, timestamps included, so even a mere touch of the status row can show
    // up.
    const Json status = db.rows("SELECT * FROM mm_book_status");

    // The last sentence names no book: the foreign key fails at the very end of the call.
    EXPECT_EQ(write_chapter(chapter("ch2", "b1", "c1.xhtml"), Json{paragraph("p2", "b1", "ch2", "新的段落")},
                            Json{sentence("s2", "b1", "c1.xhtml", "p2", 0),
                                 sentence("s3", "nobody", "c1.xhtml", "p2", 1)}),
              "FOREIGN KEY constraint failed");
    // The old chapter has to be back with its paragraph, sentence and full-text row, so the
    // removal of old rows must share one transaction with the inserts.
    EXPECT_EQ(index_of_b1(), before);
    EXPECT_EQ(db.rows("SELECT * FROM mm_book_status"), status);

    // So does a paragraph of a chapter row that does not exist, and a chapter of no book.
    EXPECT_EQ(write_chapter(chapter("ch2", "b1", "c1.xhtml"), Json{paragraph("p2", "b1", "nowhere", "x")}),
              "FOREIGN KEY constraint failed");
    // With no paragraphs or sentences in the call, the unknown book is the only thing left that
    // can fail.
    EXPECT_EQ(write_chapter(chapter("ch3", "nobody", "c3.xhtml"), Json::array()),
              "FOREIGN KEY constraint failed");
    // Compared with the first snapshot again, so leftovers from any of the three failed calls
    // would be noticed.
    EXPECT_EQ(index_of_b1(), before);
    EXPECT_EQ(db.rows("SELECT * FROM mm_book_status"), status);
}

TEST_F(ChapterWriterOnDatabase, LeavesRowsOfOtherChaptersAloneAndIndexesOnlyTheParagraphsItStored) {
    ASSERT_EQ(write_chapter(chapter("ch1", "b1", "c1.xhtml"),
                            Json{paragraph("p1", "b1", "ch1", "第一章的段落")},
                            Json{sentence("s1", "b1", "c1.xhtml", "p1", 0)}),
              "null");
    // p1 and s1 belong to chapter ch1; p2 comes twice.
    ASSERT_EQ(write_chapter(
                  chapter("ch2", "b1", "c2.xhtml"),
                  Json{paragraph("p1", "b1", "ch2", "冒名的段落"), paragraph("p2", "b1", "ch2", "第二章"),
                       paragraph("p2", "b1", "ch2", "重复的段落")},
                  Json{sentence("s1", "b1", "c2.xhtml", "p1", 0), sentence("s2", "b1", "c2.xhtml", "p2", 1)}),
              "null");
    // A paragraph whose id is already stored is passed over without an error. p1 keeps its first
    // chapter and text, and of the two p2 records in one call the first wins.
    EXPECT_EQ(
        db.column("SELECT id || ':' || chapter_chunk_id || ':' || text FROM paragraph_chunks ORDER BY id"),
        (Strings{"p1:ch1:第一章的段落", "p2:ch2:第二章"}));
    // Sentences follow the same rule: s1 stays with the first chapter and only s2 is added.
    EXPECT_EQ(db.column("SELECT id || ':' || chapter_href FROM sentences ORDER BY id"),
              (Strings{"s1:c1.xhtml", "s2:c2.xhtml"}));
    // One full-text row per stored paragraph, of the text stored under its id.
    EXPECT_EQ(db.column("SELECT chunk_id || ':' || tokens FROM chunk_fts ORDER BY chunk_id"),
              (Strings{"p1:" + fts::fts_tokenize("第一章的段落"), "p2:" + fts::fts_tokenize("第二章")}));
    // The text refused for p1 must not be searchable. Indexing straight from the arguments would
    // let this query find p1 by words its stored text does not have.
    EXPECT_EQ(call("search_chunks_fts", Json{{"bookId", "b1"}, {"query", "冒名"}, {"topK", 5}}),
              R"({"results":[]})");
}

TEST_F(ChapterWriterOnDatabase, WritesEverythingButTheFullTextRowsWhileTheTableIsMissing) {
    db.exec("DROP TABLE chunk_fts");
    ::testing::internal::CaptureStderr();
    // The answer is kept and compared only after the capture has ended.
    const std::string answer =
        write_chapter(chapter("ch1", "b1", "c1.xhtml"),
                      Json{paragraph("p1", "b1", "ch1", "一段"), paragraph("p2", "b1", "ch1", "  ")},
                      Json{sentence("s1", "b1", "c1.xhtml", "p1", 0)});
    // Ends the capture, which has to happen before another one can start.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, "null");
    // The whole output is compared, so the notice appears once for the call and not once for each
    // of the two paragraphs.
    EXPECT_EQ(err, "[fts] chunk_fts 表不存在，跳过本次 FTS 写入（等待迁移完成）\n");
    EXPECT_EQ(count("chapter_chunks"), 1);
    // The paragraph of blanks is stored like any other.
    EXPECT_EQ(count("paragraph_chunks"), 2);
    EXPECT_EQ(count("sentences"), 1);
    EXPECT_EQ(count("mm_book_status"), 1);

    // Once the table is back, the backfill adds the rows the writer skipped, a blank
    // paragraph's with empty tokens.
    db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(tokens, chunk_id UNINDEXED, book_id "
            "UNINDEXED)");
    // The answer is the number of rows added, and the blank paragraph counts as one of them.
    EXPECT_EQ(call("backfill_chunk_fts", Json{{"bookId", "b1"}}), "2");
    // In SQLite, joining with NULL gives NULL, so "p2:b1:" also shows that the blank paragraph's
    // tokens are an empty string and not NULL.
    EXPECT_EQ(
        db.column("SELECT chunk_id || ':' || book_id || ':' || tokens FROM chunk_fts ORDER BY chunk_id"),
        (Strings{"p1:b1:" + fts::fts_tokenize("一段"), "p2:b1:"}));
}

}  // namespace
}  // namespace vantle::reading_index
