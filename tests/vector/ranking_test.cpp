#include "vector/ranking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantle::vector {
namespace {

std::vector<std::string> ids(const std::vector<ChunkScore>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.chunk_id);
    return out;
}

TEST(RankHits, PutsHigherScoresFirstAndKeepsTiesInTheirOrder) {
    std::vector<ChunkScore> hits{{"a", 0.5f}, {"b", 0.9f}, {"c", 0.5f}, {"d", -1}, {"e", 0.9f}, {"f", 0.5f}};
    rank_hits(hits, 10);
    EXPECT_EQ(ids(hits), (std::vector<std::string>{"b", "e", "a", "c", "f", "d"}));

    std::vector<ChunkScore> cut{{"a", 0.1f}, {"b", 0.3f}, {"c", 0.2f}};
    rank_hits(cut, 2);
    EXPECT_EQ(ids(cut), (std::vector<std::string>{"b", "c"}));
}

// Comparisons with NaN count as equal, so the order around a NaN is the sort's own; what
// must hold is that nothing is lost or repeated and the finite neighbours stay ordered.
TEST(RankHits, KeepsEveryHitWhenScoresAreNaN) {
    std::vector<ChunkScore> hits;
    for (int i = 0; i < 40; ++i)
        hits.push_back({"c" + std::to_string(i), i % 7 == 3 ? std::nanf("") : float(i % 5)});
    rank_hits(hits, 100);
    auto got = ids(hits);
    std::sort(got.begin(), got.end());
    std::vector<std::string> all;
    for (int i = 0; i < 40; ++i) all.push_back("c" + std::to_string(i));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(got, all);
}

TEST(SearchResultJson, WritesScoresInTheirShortestSinglePrecisionFormAndNonFiniteAsNull) {
    EXPECT_EQ(
        search_result_json({{"a", 0.1f}, {"b", 3.5355339e-09f}, {"c", std::nanf("")}, {"d", -INFINITY}}, 2),
        R"({"results":[{"chunkId":"a","score":0.1},{"chunkId":"b","score":3.5355339e-09},)"
        R"({"chunkId":"c","score":null},{"chunkId":"d","score":null}],"skipped":2})");
    EXPECT_EQ(search_result_json({}, 0), R"({"results":[],"skipped":0})");
}

}  // namespace
}  // namespace vantle::vector
