#include "vector/cosine.hpp"

#include <bit>
#include <cmath>
#include <cstring>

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
using Mask = std::int32_t __attribute__((vector_size(16)));

V4 splat(float x) { return V4{x, x, x, x}; }

V4 load4(const float* p) {
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// The sums of four stored vectors, one per lane.
struct Sums4 {
    V4 dot = {};
    V4 norm = {};

    void add(V4 q, V4 x) {
        dot += q * x;
        norm += x * x;
    }

    // Elements [i, i + 4) of the four vectors, turned so that each lane holds one vector's
    // element; they still enter each lane's sums one after another.
    void add_four(const float* query, std::size_t i, const float* const r[4]) {
        const V4 a = load4(r[0] + i), b = load4(r[1] + i), c = load4(r[2] + i), d = load4(r[3] + i);
        const V4 ab_lo = __builtin_shuffle(a, b, Mask{0, 4, 1, 5}),
                 ab_hi = __builtin_shuffle(a, b, Mask{2, 6, 3, 7});
        const V4 cd_lo = __builtin_shuffle(c, d, Mask{0, 4, 1, 5}),
                 cd_hi = __builtin_shuffle(c, d, Mask{2, 6, 3, 7});
        add(splat(query[i]), __builtin_shuffle(ab_lo, cd_lo, Mask{0, 1, 4, 5}));
        add(splat(query[i + 1]), __builtin_shuffle(ab_lo, cd_lo, Mask{2, 3, 6, 7}));
        add(splat(query[i + 2]), __builtin_shuffle(ab_hi, cd_hi, Mask{0, 1, 4, 5}));
        add(splat(query[i + 3]), __builtin_shuffle(ab_hi, cd_hi, Mask{2, 3, 6, 7}));
    }

    void add_one(const float* query, std::size_t i, const float* const r[4]) {
        add(splat(query[i]), V4{r[0][i], r[1][i], r[2][i], r[3][i]});
    }
};

// Two groups of four vectors side by side, so that four independent chains of sums are in
// flight instead of two.
void run_eight(const float* query, std::size_t n, const float* const r[8], Sums4& low, Sums4& high) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        low.add_four(query, i, r);
        high.add_four(query, i, r + 4);
    }
    for (; i < n; ++i) {
        low.add_one(query, i, r);
        high.add_one(query, i, r + 4);
    }
}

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
    float* row = block_.data() + queued_ * n;
    if constexpr (std::endian::native == std::endian::little) {
        if (n > 0) std::memcpy(row, blob, n * 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) row[i] = load_f32_le(blob + 4 * i);
    }
    if (++queued_ == kLanes) score_block();
}

const std::vector<float>& CosineScorer::finish() {
    if (queued_ > 0) score_block();
    return scores_;
}

void CosineScorer::score_block() {
    // Vectors past queued_ hold an earlier block's values (or zeros); their scores are dropped.
    const std::size_t n = dim();
    for (std::size_t first = 0; first < queued_; first += 8) {
        const float* rows[8];
        for (std::size_t k = 0; k < 8; ++k) rows[k] = block_.data() + (first + k) * n;
        Sums4 low, high;
        run_eight(query_.data(), n, rows, low, high);
        for (std::size_t lane = 0; lane < 8 && first + lane < queued_; ++lane) {
            const Sums4& s = lane < 4 ? low : high;
            scores_.push_back(finish_cosine(s.dot[lane % 4], query_norm_, s.norm[lane % 4]));
        }
    }
    queued_ = 0;
}

}  // namespace vantle::vector
