// Cosine similarity in single precision, with every sum a plain left-to-right running sum,
// so a score is the same number on every machine and in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantle::vector {

// dot / (√na · √nb) over Σ a·b, Σ a², Σ b²; 0 when the lengths differ, either is empty, or
// either vector is all zeros. A NaN anywhere gives NaN.
float cosine_similarity(std::span<const float> a, std::span<const float> b);

// Scores many stored vectors against one query with exactly cosine_similarity's arithmetic
// (query first, stored vector second). Vectors are taken in blocks and each SIMD lane
// carries the sums of one vector, element after element, so no sum is ever reordered and
// the scores equal cosine_similarity's bit for bit.
class CosineScorer {
public:
    explicit CosineScorer(std::span<const float> query);

    std::size_t dim() const { return query_.size(); }
    // Queues one stored vector given as its blob: dim() little-endian values, already
    // checked for length.
    void add(const std::uint8_t* blob);
    // The scores of every vector added so far, in the order they were added.
    const std::vector<float>& finish();

    static constexpr std::size_t kLanes = 16;

private:
    void score_block();

    std::vector<float> query_;
    float query_norm_ = 0;      // Σ q², the same for every vector
    std::vector<float> block_;  // kLanes vectors of dim() values, one after the other
    std::size_t queued_ = 0;
    std::vector<float> scores_;
};

}  // namespace vantle::vector
