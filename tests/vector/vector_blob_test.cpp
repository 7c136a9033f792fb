/*
 * Checks the conversion between float vectors and the raw bytes they are stored as, in both
 * directions, along with the two errors for bytes that do not fit the expected dimension.
 */
#include "vector/vector_blob.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vantle::vector {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(VectorBlob, StoresLittleEndianSinglePrecisionValuesWithoutAHeader) {
    // 1.0f is 0x3F800000 and -2.5f is 0xC0200000, each written lowest byte first.
    EXPECT_EQ(f32_to_blob(std::vector<float>{1.0f, -2.5f}),
              (Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0}));
    EXPECT_TRUE(f32_to_blob({}).empty());

    auto back = blob_to_f32(Bytes{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0}, 2);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, (std::vector<float>{1.0f, -2.5f}));
    auto empty = blob_to_f32({}, 0);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(VectorBlob, KeepsEveryBitPatternThroughARoundTrip) {
    const std::vector<float> values{0.0f,
                                    -0.0f,
                                    std::numeric_limits<float>::denorm_min(),
                                    3.4028235e38f,
                                    std::numeric_limits<float>::infinity(),
                                    std::nanf("")};
    auto back = blob_to_f32(f32_to_blob(values), values.size());
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), values.size());
    // Compares bytes because == would not do: NaN is unequal to itself, and -0.0f equals 0.0f even
    // if the sign were lost.
    EXPECT_EQ(std::memcmp(back->data(), values.data(), values.size() * 4), 0);
}

TEST(VectorBlob, RefusesABlobOfTheWrongLengthOrDimension) {
    auto two = f32_to_blob(std::vector<float>{1.0f, -2.5f});
    // Eight bytes divide evenly into two values, so this passes the length check and fails on the
    // dimension.
    EXPECT_EQ(blob_to_f32(two, 3).error().message, "embedding 维度不符：BLOB 含 2 维，期望 3 维");
    EXPECT_EQ(blob_to_f32(Bytes(7), 2).error().message, "embedding BLOB 长度 7 不是 4 的整数倍");
    // The length is looked at first.
    EXPECT_EQ(blob_to_f32(Bytes(4095), 1024).error().message, "embedding BLOB 长度 4095 不是 4 的整数倍");
}

}  // namespace
}  // namespace vantle::vector
