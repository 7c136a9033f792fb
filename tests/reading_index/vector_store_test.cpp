// write_chunk_embeddings_batch and search_similar_chunks through the dispatcher, on a
// database the page's migrations built.
#include "reading_index/reading_index_db.hpp"

namespace vantle::reading_index {
namespace {

using json::Json;
using Strings = std::vector<std::string>;

// Checks how embedding vectors are stored for chunks and ranked against a query. The first test
// has no database and shows that arguments are read first. The others write two books through the
// chapter command, since a vector needs an existing chunk and book, then store vectors and either
// read the table back or search it. Batches are checked as all or nothing, and searches for their
// scores, order, scope and count of skipped vectors. Answers are compared as text, so the printed
// digits of a score matter too.
TEST(VectorCommands, ReadTheirArgumentsFirstThenAnswerDatabaseNotLoaded) {
    auto empty = std::make_shared<db::Registry>();
    auto call = [&](std::string_view command, const char* args) {
        auto parsed = json::parse(args);
        EXPECT_TRUE(parsed.ok()) << args;
        return call_command(empty, command, *parsed);
    };
    EXPECT_EQ(call("write_chunk_embeddings_batch", R"({"embeddings":[]})"),
              "Database not loaded: sqlite:ostrelume.db");
    // An empty query and a topK of 0 do not matter yet: the missing database is reported before
    // either is judged.
    EXPECT_EQ(call("search_similar_chunks", R"({"bookId":"b","queryEmbedding":[],"topK":0})"),
              "Database not loaded: sqlite:ostrelume.db");
    EXPECT_EQ(
        call("write_chunk_embeddings_batch",
             R"({"embeddings":[{"chunkId":"c","bookId":"b","embedding":[1],"dim":1,"model":"m"}]})"),
        "invalid args `embeddings` for command `write_chunk_embeddings_batch`: missing field `createdAt`");
    // The array form takes its fields in the order chunkId, bookId, embedding, dim, model,
    // createdAt. Here the last one is missing.
    EXPECT_EQ(call("write_chunk_embeddings_batch", R"({"embeddings":[["c","b",[1],1,"m"]]})"),
              "invalid args `embeddings` for command `write_chunk_embeddings_batch`: invalid length 5, "
              "expected struct "
              "ChunkEmbeddingInput with 6 elements");
    // One element too many is refused as well, but with another wording than one too few.
    EXPECT_EQ(call("write_chunk_embeddings_batch", R"({"embeddings":[["c","b",[1],1,"m",1,2]]})"),
              "invalid args `embeddings` for command `write_chunk_embeddings_batch`: invalid length 7, "
              "expected fewer "
              "elements in array");
    // A fractional dim is refused rather than cut down to 1.
    EXPECT_EQ(call("write_chunk_embeddings_batch", R"({"embeddings":[["c","b",[1],1.5,"m",1]]})"),
              "invalid args `embeddings` for command `write_chunk_embeddings_batch`: invalid type: floating "
              "point `1.5`, "
              "expected i64");
    EXPECT_EQ(
        call("write_chunk_embeddings_batch", R"({"embeddings":[["c","b",["1"],1,"m",1]]})"),
        "invalid args `embeddings` for command `write_chunk_embeddings_batch`: invalid type: string \"1\", "
        "expected f32");
    EXPECT_EQ(call("search_similar_chunks",
                   R"({"bookId":"b","queryEmbedding":[1],"topK":1,"chapterChunkIds":[1]})"),
              "invalid args `chapterChunkIds` for command `search_similar_chunks`: invalid type: integer "
              "`1`, expected a "
              "string");
}

// Book b1 has two chapters, so a search can be narrowed to one of them, and b2 holds a chunk that
// searches of b1 must not return.
class VectorStoreOnDatabase : public ReadingIndexDb {
protected:
    void SetUp() override {
        add_book("b1");
        add_book("b2");
        ASSERT_EQ(write_chapter(chapter("ch1", "b1", "c1"),
                                Json{paragraph("p1", "b1", "ch1", "一"), paragraph("p2", "b1", "ch1", "二"),
                                     paragraph("p3", "b1", "ch1", "三")}),
                  "null");
        ASSERT_EQ(write_chapter(chapter("ch2", "b1", "c2"),
                                Json{paragraph("p4", "b1", "ch2", "四"), paragraph("p5", "b1", "ch2", "五")}),
                  "null");
        ASSERT_EQ(write_chapter(chapter("ch3", "b2", "c3"), Json{paragraph("q1", "b2", "ch3", "其他")}),
                  "null");
    }

    // dim is passed apart from the values so that a test can declare a size the vector does not
    // have.
    static Json item(const std::string& chunk, const std::string& book, const Json& values, std::int64_t dim,
                     const std::string& model = "BAAI/bge-m3") {
        return Json{{"chunkId", chunk}, {"bookId", book}, {"embedding", values},
                    {"dim", dim},       {"model", model}, {"createdAt", 1700000000000}};
    }
    std::string store(const Json& items) {
        return call("write_chunk_embeddings_batch", Json{{"embeddings", items}});
    }
    std::string search(const Json& query, std::int64_t top_k, const Json& scope = Json(),
                       const std::string& book = "b1") {
        Json args{{"bookId", book}, {"queryEmbedding", query}, {"topK", top_k}};
        // A null scope leaves chapterChunkIds out of the call, which searches the whole book. An
        // empty array is sent as it is and means no chapter at all.
        if (!scope.is_null()) args["chapterChunkIds"] = scope;
        return call("search_similar_chunks", args);
    }
    // The blob is read as hex so that its bytes can be compared inside JSON.
    Json stored() {
        return db.rows("SELECT chunk_id, book_id, hex(embedding) AS hex, dim, model, created_at FROM "
                       "chunk_embeddings ORDER BY "
                       "chunk_id");
    }
};

TEST_F(VectorStoreOnDatabase, StoresTheVectorAsLittleEndianFloats) {
    // 1.0 is 0x3F800000 in single precision and is stored lowest byte first as 0000803F; -2.5 is
    // 0xC0200000 and becomes 000020C0. An empty vector with dim 0 is valid and gives an empty
    // blob, not NULL.
    ASSERT_EQ(store(Json{item("p1", "b1", Json{1.0, -2.5}, 2), item("p2", "b1", Json::array(), 0)}), "null");
    EXPECT_EQ(
        db.rows(
            "SELECT chunk_id, hex(embedding) AS hex, typeof(embedding) AS type, dim, model, created_at FROM "
            "chunk_embeddings ORDER BY chunk_id"),
        Json::parse(
            R"([{"chunk_id":"p1","hex":"0000803F000020C0","type":"blob","dim":2,"model":"BAAI/bge-m3","created_at":1700000000000},
                              {"chunk_id":"p2","hex":"","type":"blob","dim":0,"model":"BAAI/bge-m3","created_at":1700000000000}])"));
    EXPECT_EQ(store(Json::array()), "null");
}

TEST_F(VectorStoreOnDatabase, OverwritesAChunksVectorAndModelButKeepsItsBook) {
    ASSERT_EQ(store(Json{item("p1", "b1", Json{1, 2}, 2)}), "null");
    // The same chunk twice in one batch: the later item wins. Its single value 4.0 is stored as
    // 00008040, so nothing of the longer vectors remains, while the book stays b1 although both
    // items name b2.
    ASSERT_EQ(store(Json{item("p1", "b2", Json{1, 2, 3}, 3, "other-model"),
                         item("p1", "b2", Json{4.0}, 1, "last-model")}),
              "null");
    EXPECT_EQ(
        stored(),
        Json::parse(
            R"([{"chunk_id":"p1","book_id":"b1","hex":"00008040","dim":1,"model":"last-model","created_at":1700000000000}])"));
}

TEST_F(VectorStoreOnDatabase, RefusesAWholeBatchForOneBadItem) {
    // p1 has a vector beforehand, so the refused batch below would leave both a new row and an
    // overwritten one if it were not undone.
    ASSERT_EQ(store(Json{item("p1", "b1", Json{1, 2}, 2)}), "null");
    const Json before = stored();
    // p3 has two values but declares three, and the message names the chunk and both sizes. The
    // two good items ahead of it must not be kept.
    EXPECT_EQ(store(Json{item("p2", "b1", Json{1, 2}, 2), item("p1", "b1", Json{9, 9}, 2),
                         item("p3", "b1", Json{1, 2}, 3)}),
              "chunk p3: 向量维度不符：实际 2 维，声明 dim=3");
    EXPECT_EQ(store(Json{item("p2", "b1", Json::array(), -1)}),
              "chunk p2: 向量维度不符：实际 0 维，声明 dim=-1");
    // Here the sizes agree, and it is the database that refuses the chunk without a paragraph. The
    // good item before it is dropped too.
    EXPECT_EQ(store(Json{item("p2", "b1", Json{1}, 1), item("nope", "b1", Json{1}, 1)}),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(store(Json{item("p2", "nobody", Json{1}, 1)}), "FOREIGN KEY constraint failed");
    // One comparison covers all four refused calls, since none of them may change the table.
    EXPECT_EQ(stored(), before);
}

TEST_F(VectorStoreOnDatabase, RanksByCosineSimilarityWithExactSinglePrecisionScores) {
    // p2 is a zero vector, whose length would make the cosine a division by zero, and p3 points
    // away from the query. q1 equals p4 but belongs to the other book.
    ASSERT_EQ(store(Json{item("p1", "b1", Json{4, 5, 6}, 3), item("p2", "b1", Json{0, 0, 0}, 3),
                         item("p3", "b1", Json{-1, -2, -3}, 3), item("p4", "b1", Json{1, 2, 3}, 3),
                         item("p5", "b1", Json{0.3, 0.2, 0.1}, 3), item("q1", "b2", Json{1, 2, 3}, 3)}),
              "null");
    // For p1 the dot product is 4+10+18 = 32, divided by the root of 14 times the root of 77,
    // about 0.9746. The zero vector scores 0 and keeps its place in the ranking. Equal vectors
    // give 0.99999994, not 1, because of single-precision rounding.
    EXPECT_EQ(
        search(Json{1, 2, 3}, 10),
        R"({"results":[{"chunkId":"p4","score":0.99999994},{"chunkId":"p1","score":0.9746318},)"
        R"({"chunkId":"p5","score":0.7142856},{"chunkId":"p2","score":0},{"chunkId":"p3","score":-0.99999994}],"skipped":0})");
    // The cut to topK comes after ranking, and the hits it leaves out do not count as skipped.
    EXPECT_EQ(
        search(Json{1, 2, 3}, 2),
        R"({"results":[{"chunkId":"p4","score":0.99999994},{"chunkId":"p1","score":0.9746318}],"skipped":0})");
    // Left to right the dot product is 1; summed in pairs it would be 0.
    ASSERT_EQ(store(Json{item("p1", "b1", Json{1, 1, 1, 1}, 4)}), "null");
    // The remaining three-value vectors would count as skipped against the four-value query below.
    db.exec("DELETE FROM chunk_embeddings WHERE chunk_id <> 'p1'");
    // In single precision 1e8 + 1 stays 1e8, so the sum runs 1e8, 1e8, 0, 1. Divided by the
    // lengths, about 1.414e8 and 2, that gives 3.5355e-9. Summing in double precision would reach
    // 2 and double the score.
    EXPECT_EQ(search(Json{1e8, 1, -1e8, 1}, 1),
              R"({"results":[{"chunkId":"p1","score":3.5355339e-09}],"skipped":0})");
}

TEST_F(VectorStoreOnDatabase, SkipsAndCountsVectorsThatCannotBeCompared) {
    ASSERT_EQ(store(Json{item("p1", "b1", Json{1, 0, 0}, 3), item("p2", "b1", Json{1, 0}, 2),
                         item("p3", "b1", Json{0, 1, 0}, 3, "another-model")}),
              "null");
    // Written by other means than the store: a blob one byte short, and one of another dimension.
    db.exec("INSERT INTO chunk_embeddings (chunk_id, book_id, embedding, dim, model, created_at) VALUES "
            "('p4', 'b1', zeroblob(11), 3, 'm', 0), ('p5', 'b1', zeroblob(16), 3, 'm', 0)");
    ::testing::internal::CaptureStderr();
    // p1 and p3 each share one axis with the query, so both score 1 divided by the root of 2. The
    // other three are left out and counted.
    const std::string answer = search(Json{1, 1, 0}, 10);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The model is not looked at: a vector of the query's dimension is compared whatever made it.
    EXPECT_EQ(
        answer,
        R"({"results":[{"chunkId":"p1","score":0.70710677},{"chunkId":"p3","score":0.70710677}],"skipped":3})");
    // Each notice is searched for on its own, so the order in which the rows were read does not
    // matter.
    EXPECT_NE(err.find("[search] 跳过 chunk=p2: query 维度 3 与存储 dim 2 不符\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[search] 跳过损坏向量 chunk=p4: embedding BLOB 长度 11 不是 4 的整数倍\n"),
              std::string::npos)
        << err;
    // p5's dim column agrees with the query, so the mismatch shows only in the blob's length: 16
    // bytes are 4 floats, not 3.
    EXPECT_NE(err.find("[search] 跳过损坏向量 chunk=p5: embedding 维度不符：BLOB 含 4 维，期望 3 维\n"),
              std::string::npos)
        << err;
}

TEST_F(VectorStoreOnDatabase, SearchesOnlyTheScopedChaptersOfTheBook) {
    // p1, p2 and p4 point the same way as the query and tie at the top, while p5 scores about
    // 0.707 and has to come last.
    ASSERT_EQ(store(Json{item("p1", "b1", Json{1, 0}, 2), item("p2", "b1", Json{1, 0}, 2),
                         item("p4", "b1", Json{1, 0}, 2), item("p5", "b1", Json{1, 1}, 2),
                         item("q1", "b2", Json{1, 0}, 2)}),
              "null");
    // Equal scores come out in the order the database returned the rows.
    const Strings tied =
        db.column("SELECT chunk_id FROM chunk_embeddings WHERE book_id = 'b1' AND chunk_id <> 'p5'");
    Strings whole = tied;
    whole.push_back("p5");
    EXPECT_EQ(hit_ids(search(Json{1, 0}, 100)), whole);
    EXPECT_EQ(hit_ids(search(Json{1, 0}, 100, Json(nullptr))), whole);
    EXPECT_EQ(hit_ids(search(Json{1, 0}, 100, Json{"ch2"})), (Strings{"p4", "p5"}));
    // The scope narrows the search within the book: ch3 belongs to b2, so naming it adds nothing.
    EXPECT_EQ(hit_ids(search(Json{1, 0}, 100, Json::array({"ch2", "ch3"}))), (Strings{"p4", "p5"}));
    EXPECT_EQ(search(Json{1, 0}, 100, Json::array()), R"({"results":[],"skipped":0})");
    // An unknown book is no error; it simply has no vectors to rank.
    EXPECT_EQ(search(Json{1, 0}, 100, Json(), "nobody"), R"({"results":[],"skipped":0})");
    // A topK of zero or less gives an empty result instead of an error or an unlimited list.
    for (std::int64_t top_k : {0, -5}) EXPECT_EQ(search(Json{1, 0}, top_k), R"({"results":[],"skipped":0})");
    // The empty query is refused even with a topK of 0, so this check comes before the empty
    // result for topK.
    EXPECT_EQ(search(Json::array(), 0), "query_embedding 为空");
}

}  // namespace
}  // namespace vantle::reading_index
