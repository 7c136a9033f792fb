#include "vector/cosine.hpp"

#include <cmath>

#include "vector/vector_blob.hpp"

namespace vantle::vector {

namespace {

float sum_of_squares(std::span<const float> v) {
    float s = 0;
    for (float x : v) s += x * x;
    return s;
}

float finish_cosine(float dot, float na, float nb) {
    if (na == 0 || nb == 0) return 0;
    return dot / (std::sqrt(na) * std::sqrt(nb));
}

// Four lanes of single-precision floats; generic vector code, so the compiler keeps each
// lane's operations exactly as written (no contraction: -ffp-contract=off).
using V4 = float __attribute__((vector_size(16)));
constexpr std::size_t kGroups = CosineScorer::kLanes / 4;

}  // namespace

float cosine_similarity(std::span<const float> a, std::span<const float> b) {
    if (a.size() != b.size() || a.empty()) return 0;
    float dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    return finish_cosine(dot, na, nb);
}

CosineScorer::CosineScorer(std::span<const float> query)
    : query_(query.begin(), query.end()), query_norm_(sum_of_squares(query)), block_(query.size() * kLanes) {}

void CosineScorer::add(const std::uint8_t* blob) {
    const std::size_t n = dim();
    for (std::size_t i = 0; i < n; ++i) block_[i * kLanes + queued_] = load_f32_le(blob + 4 * i);
    if (++queued_ == kLanes) score_block();
}

const std::vector<float>& CosineScorer::finish() {
    if (queued_ > 0) score_block();
    return scores_;
}

void CosineScorer::score_block() {
    const std::size_t n = dim();
    V4 dot[kGroups] = {}, nb[kGroups] = {};
    const float* row = block_.data();
    for (std::size_t i = 0; i < n; ++i, row += kLanes) {
        const float qi = query_[i];
        const V4 q = {qi, qi, qi, qi};
        for (std::size_t g = 0; g < kGroups; ++g) {
            V4 x;
            __builtin_memcpy(&x, row + 4 * g, sizeof x);
            dot[g] += q * x;
            nb[g] += x * x;
        }
    }
    // Lanes past queued_ hold an earlier block's values; their scores are dropped.
    for (std::size_t r = 0; r < queued_; ++r)
        scores_.push_back(finish_cosine(dot[r / 4][r % 4], query_norm_, nb[r / 4][r % 4]));
    queued_ = 0;
}

}  // namespace vantle::vector
