// The one storage format of every embedding: the values in order, each its IEEE-754
// single-precision bit pattern in little-endian byte order, 4 bytes each, no header. The
// dimension is not in the blob; it lives in the `dim` column beside it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "support/result.hpp"

namespace vantle::vector {

// 4·n bytes, built in one allocation; the empty vector gives the empty blob.
std::vector<std::uint8_t> f32_to_blob(std::span<const float> values);

// The values of a blob that must hold expected_dim of them; the length or dimension
// message otherwise.
Result<std::vector<float>> blob_to_f32(std::span<const std::uint8_t> blob, std::uint64_t expected_dim);

// What blob_to_f32 would refuse the blob for, without decoding it.
std::optional<Error> check_blob(std::span<const std::uint8_t> blob, std::uint64_t expected_dim);

// Reads the little-endian value at bytes[0..4).
inline float load_f32_le(const std::uint8_t* bytes) {
    std::uint32_t bits;
    std::memcpy(&bits, bytes, 4);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

}  // namespace vantle::vector
