#include <gtest/gtest.h>

#include "support/utf8.hpp"

namespace vantle::utf8 {
namespace {

struct Case {
    const char* input;
    const char* expected;
};

#define FFFD "\xEF\xBF\xBD"

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"中文 ✓ \xF0\x9F\x98\x80", "中文 ✓ \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" FFFD "b"},
        {"\xE4\xB8", FFFD},  // truncated at the end: one replacement
        {"\xF0\x9F\x98"
         "A",
         FFFD "A"},                                 // truncated before ASCII
        {"\xC0\xAF", FFFD FFFD},                    // overlong lead byte
        {"\xED\xA0\x80", FFFD FFFD FFFD},           // surrogate: the lead alone is the subpart
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
        {"\x80\x80", FFFD FFFD},                    // stray continuation bytes
        {"\xE2\x82"
         "\xE2\x82\xAC",
         FFFD "\xE2\x82\xAC"},  // broken sequence, then a valid one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_lossy(c.input), c.expected) << c.input;
        EXPECT_EQ(is_valid(c.input), std::string_view(c.input) == c.expected) << c.input;
    }
    EXPECT_EQ(decode_lossy(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
    const Case cases[] = {
        {"  main \n", "main"},
        {"\t\r\n", ""},
        {"", ""},
        {"a  b", "a  b"},
        {"\xE3\x80\x80"
         "标题"
         "\xC2\xA0",
         "标题"},                            // U+3000 and U+00A0
        {"\xE2\x80\xA8x\xE2\x80\x83", "x"},  // U+2028, U+2003
        {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},  // U+200B is not white space
        {" " FFFD " ", FFFD},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace vantle::utf8
