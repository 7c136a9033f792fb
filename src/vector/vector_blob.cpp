/*
 * Turns float vectors into their stored bytes and back, working on bit patterns so that no value
 * is rounded. Decoding goes through check_blob first, and its refusal becomes the error of the
 * read.
 */
#include "vector/vector_blob.hpp"

#include <bit>
#include <cstring>
#include <string>

namespace vantle::vector {

std::vector<std::uint8_t> f32_to_blob(std::span<const float> values) {
    std::vector<std::uint8_t> out(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
        std::memcpy(out.data() + 4 * i, &bits, 4);
    }
    return out;
}

std::optional<Error> check_blob(std::span<const std::uint8_t> blob, std::uint64_t expected_dim) {
    // This must come before the division below, which drops a remainder: 10 bytes would otherwise
    // pass as 2 dimensions.
    if (blob.size() % 4 != 0)
        return make_error("embedding BLOB 长度 " + std::to_string(blob.size()) + " 不是 4 的整数倍");
    if (blob.size() / 4 != expected_dim)
        return make_error("embedding 维度不符：BLOB 含 " + std::to_string(blob.size() / 4) + " 维，期望 " +
                          std::to_string(expected_dim) + " 维");
    return std::nullopt;
}

Result<std::vector<float>> blob_to_f32(std::span<const std::uint8_t> blob, std::uint64_t expected_dim) {
    if (auto refused = check_blob(blob, expected_dim)) return std::move(*refused);
    std::vector<float> out(blob.size() / 4);
    // The size check guarantees four whole bytes for each value read here. An empty blob with
    // expected_dim 0 gives an empty vector.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = load_f32_le(blob.data() + 4 * i);
    return out;
}

}  // namespace vantle::vector
