#include <gtest/gtest.h>

#include "support/json.hpp"

namespace vantle::json {
namespace {

TEST(JsonParse, ReplacesLoneSurrogatesAndKeepsPairs) {
    struct Case {
        const char* text;
        const char* expected;  // the parsed string as UTF-8
    } cases[] = {
        {R"("a\ud800b")", "a\xEF\xBF\xBD"
                          "b"},
        {R"("\udc00")", "\xEF\xBF\xBD"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a proper pair stays one character
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\\ud800")", "\\ud800"},  // an escaped backslash, not an escape
        {R"("x\ud800")", "x\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        auto v = parse(c.text);
        ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().message;
        EXPECT_EQ(v->get<std::string>(), c.expected) << c.text;
    }
}

TEST(JsonParse, RefusesDuplicateKeysOnlyWhenAsked) {
    const char* text = R"({"a":1,"b":{"a":2,"c":3,"c":4}})";
    EXPECT_TRUE(parse(text).ok());
    auto strict = parse(text, {.reject_duplicate_keys = true});
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().message, "duplicate field `c`");
    EXPECT_TRUE(parse(R"({"a":1,"b":{"a":2}})", {.reject_duplicate_keys = true}).ok());
}

struct Pair {
    std::string id;
    std::optional<std::int64_t> count;
};

}  // namespace

template <>
struct Record<Pair> {
    static constexpr std::string_view name = "Pair";
    static constexpr auto fields = std::make_tuple(field("id", &Pair::id), field("count", &Pair::count));
};

namespace {

TEST(JsonRecord, ReadsObjectAndArrayForms) {
    struct Case {
        const char* text;
        const char* error;  // nullptr when it reads
    } cases[] = {
        {R"({"id":"a","count":2,"extra":true})", nullptr},
        {R"({"id":"a"})", nullptr},
        {R"({"id":"a","count":null})", nullptr},
        {R"(["a",2])", nullptr},
        {R"(["a"])", nullptr},
        {R"({"count":2})", "missing field `id`"},
        {R"({"id":"a","count":2.5})", "invalid type: floating point `2.5`, expected i64"},
        {R"(["a",2,3])", "invalid length 3, expected struct Pair with 2 elements"},
        {R"([])", "invalid length 0, expected struct Pair with 2 elements"},
        {R"("a")", "invalid type: string \"a\", expected struct Pair"},
    };
    for (const auto& c : cases) {
        auto r = read<Pair>(*parse(c.text));
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().message, c.error) << c.text;
        } else {
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
            EXPECT_EQ(r->id, "a");
        }
    }
}

TEST(JsonRead, NumbersFollowTheirWrittenForm) {
    EXPECT_TRUE(read<std::int64_t>(*parse("-5")).ok());
    EXPECT_FALSE(read<std::int64_t>(*parse("5.0")).ok());
    EXPECT_FALSE(read<std::int64_t>(*parse("1e3")).ok());
    EXPECT_FALSE(read<std::int64_t>(*parse("9223372036854775808")).ok());
    EXPECT_TRUE(read<std::uint64_t>(*parse("18446744073709551615")).ok());
    EXPECT_EQ(read<float>(*parse("2")).value(), 2.0f);
}

}  // namespace
}  // namespace vantle::json
