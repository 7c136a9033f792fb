#include "vector/cosine.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "fakes/case_name.hpp"
#include "vector/vector_blob.hpp"

namespace vantle::vector {
namespace {

using Floats = std::vector<float>;

struct CosineCase {
    Floats a, b;
    float expected;  // single-precision, left-to-right sums (worked out with NumPy float32 scalars)
};

class CosineValues : public ::testing::TestWithParam<CosineCase> {};

// The lengths of the two vectors, the only thing every case has in words: "3_by_3".
std::string cosine_words(const CosineCase& c) {
    return std::to_string(c.a.size()) + " by " + std::to_string(c.b.size());
}

TEST_P(CosineValues, AreTheSinglePrecisionLeftToRightResult) {
    const auto& c = GetParam();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(cosine_similarity(c.a, c.b)),
              std::bit_cast<std::uint32_t>(c.expected))
        << cosine_similarity(c.a, c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Small, CosineValues,
    ::testing::Values(CosineCase{{1, 2, 3}, {4, 5, 6}, 0.9746318f},
                      CosineCase{{0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.1f}, 0.7142856f},
                      CosineCase{{1, 2, 3}, {1, 2, 3}, 0.99999994f},
                      CosineCase{{1, 2, 3}, {-1, -2, -3}, -0.99999994f},
                      CosineCase{{1, 0}, {1, 1}, 0.70710677f},
                      // Summed pairwise the dot product would be 0; left to right it is 1.
                      CosineCase{{1e8f, 1, -1e8f, 1}, {1, 1, 1, 1}, 3.5355339e-09f},
                      CosineCase{{1, 2}, {0, 0}, 0.0f}, CosineCase{{0, 0}, {1, 2}, 0.0f},
                      CosineCase{{1, 2}, {1, 2, 3}, 0.0f}, CosineCase{{}, {}, 0.0f}),
    [](const ::testing::TestParamInfo<CosineCase>& info) {
        return fakes::case_name(info.index, cosine_words(info.param));
    });

TEST(Cosine, IsNaNWhenAVectorHoldsNaN) {
    EXPECT_TRUE(std::isnan(cosine_similarity(Floats{1, std::nanf("")}, Floats{1, 2})));
    EXPECT_TRUE(std::isnan(cosine_similarity(Floats{1, 2}, Floats{INFINITY, 2})));
}

// The block scorer must give cosine_similarity's numbers bit for bit, whatever the number of
// vectors (full blocks, a partial last block) and the dimension.
TEST(CosineScorer, EqualsCosineSimilarityBitForBit) {
    std::mt19937 rng(7);
    std::normal_distribution<float> value(0.0f, 1.0f);
    for (std::size_t dim : {1u, 3u, 17u, 1024u}) {
        for (std::size_t count : {1u, 15u, 16u, 33u}) {
            Floats query(dim);
            for (auto& q : query) q = value(rng);
            std::vector<Floats> rows(count, Floats(dim));
            for (auto& row : rows)
                for (auto& x : row) x = value(rng) * 1e3f;
            rows[0].assign(dim, 0.0f);
            if (count > 2) rows[2] = query;
            if (count > 3) rows[3][0] = std::nanf("");

            CosineScorer scorer(query);
            for (const auto& row : rows) scorer.add(f32_to_blob(row).data());
            const auto& scores = scorer.finish();
            ASSERT_EQ(scores.size(), count);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(scores[i]),
                          std::bit_cast<std::uint32_t>(cosine_similarity(query, rows[i])))
                    << "dim " << dim << ", vector " << i << ": " << scores[i];
        }
    }
}

}  // namespace
}  // namespace vantle::vector
