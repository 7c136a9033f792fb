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

// The kinds of a value and of everything in it, e.g. "[u,i,f,s,{k:n}]", which tells an
// unsigned 5 from a signed one where comparing values does not.
std::string kinds(const Json& v) {
    switch (v.type()) {
        case Json::value_t::object: {
            std::string out = "{";
            for (const auto& [k, item] : v.items()) out += k + ":" + kinds(item) + ",";
            return out + "}";
        }
        case Json::value_t::array: {
            std::string out = "[";
            for (const auto& item : v) out += kinds(item) + ",";
            return out + "]";
        }
        case Json::value_t::number_unsigned:
            return "u";
        case Json::value_t::number_integer:
            return "i";
        case Json::value_t::number_float:
            return "f";
        case Json::value_t::string:
            return "s";
        case Json::value_t::boolean:
            return "b";
        default:
            return "n";
    }
}

// Whatever the text, the parse answers what the library's own parser does: the same value
// of the same kinds, or the library's error text.
TEST(JsonParse, ReadsAsTheLibraryDoes) {
    const char* texts[] = {
        R"j({"sql":"INSERT INTO kv (k, v) VALUES (?, ?)","params":["key-1",-2,3,null,true,false]})j",
        " [ 0 , -0 , 1.5 , -2e3 , 1E+2 , 4e-2 , 9223372036854775807 , -9223372036854775808 ] ",
        "[18446744073709551615, 18446744073709551616, -9223372036854775809, 1e-400, 0.1]",
        R"(["\" \\ \/ \b \f \n \r \t", "\u00e9\u4e2D\u0000\ud83d\ude00"])",
        "[\"中文 \x7f é\"]",
        "{}",
        "[]",
        R"({"a":{"b":[{}]}})",
        "\"\"",
        "\xEF\xBB\xBF[1]",
        // Refused, each with the library's text.
        "",
        "[1,]",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "01",
        "-",
        "1.",
        "1e",
        ".5",
        "+1",
        "1e400",
        "tru",
        "nul",
        "[1] 2",
        "\"a",
        "\"a\\u00\"",
        "\"\\x\"",
        "\"\x01\"",
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "\"\xF5\x80\x80\x80\"",
        "[",
        "{\"a\"",
        "{1:2}",
        "[1 2]",
    };
    for (const char* text : texts) {
        std::string reference;
        Json expected;
        try {
            expected = Json::parse(text);
        } catch (const Json::exception& e) {
            reference = e.what();
        }
        auto got = parse(text);
        if (!reference.empty()) {
            ASSERT_FALSE(got.ok()) << text;
            EXPECT_EQ(got.error().message, reference) << text;
            continue;
        }
        ASSERT_TRUE(got.ok()) << text << ": " << got.error().message;
        EXPECT_EQ(*got, expected) << text;
        EXPECT_EQ(kinds(*got), kinds(expected)) << text;
    }
}

// The serialiser copies plain runs itself; for valid text its output must stay the
// library's, byte for byte.
TEST(JsonDump, WritesWhatTheLibraryWrites) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += char(c);
    Json nested = Json::parse(R"({"z":[1,-2,3.5,1e300,18446744073709551615,true,null,{}],"a":{"":[]}})");
    const Json values[] = {
        Json(controls + "\x7f\"\\/ é 中 \xF0\x9F\x98\x80 end"),
        Json(std::string("\0nul", 4)),
        nested,
        Json::array({Json(""), Json(0), Json(-0.0), Json(std::string(100000, 'x') + "\n")}),
        Json(nullptr),
        Json::object({{"k\"ey", "v"}, {"中", 1}}),
    };
    for (const auto& v : values) EXPECT_EQ(dump(v), v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

TEST(JsonDump, ReplacesEachByteThatIsNotUtf8) {
    Json v = Json::object({{"\xFFk", std::string("bad \xFF\xC3 \xED\xA0\x80 \xE4\xB8")}});
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(dump(v), "{\"" + r + "k\":\"bad " + r + r + " " + r + r + r + " " + r + r + "\"}");
}

TEST(JsonParse, RefusesDuplicateKeysOnlyWhenAsked) {
    const char* text = R"({"a":1,"b":{"a":2,"c":3,"c":4}})";
    EXPECT_TRUE(parse(text).ok());
    auto strict = parse(text, {.reject_duplicate_keys = true});
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().message, "duplicate field `c`");
    EXPECT_TRUE(parse(R"({"a":1,"b":{"a":2}})", {.reject_duplicate_keys = true}).ok());
}

TEST(JsonParse, RefusesNestingDeeperThanTheLimit) {
    auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    EXPECT_TRUE(parse(nested(kMaxDepth, '[', ']')).ok());
    // Deep values once ended the process in every recursive walk over them.
    for (std::size_t depth : {kMaxDepth + 1, std::size_t(100000)}) {
        auto deep = parse(nested(depth, '[', ']'));
        ASSERT_FALSE(deep.ok()) << depth;
        EXPECT_EQ(deep.error().message, "JSON nested deeper than 512 levels");
    }
    std::string objects;
    for (std::size_t i = 0; i < kMaxDepth + 1; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kMaxDepth + 1, '}');
    EXPECT_FALSE(parse(objects).ok());
    // Brackets inside strings are text.
    EXPECT_TRUE(parse("\"" + nested(100000, '[', ']') + "\"").ok());
}

TEST(JsonParse, KeepsRepeatedKeysWhenAskedAndLooksUpTheLastValue) {
    const char* text = R"({"a":1,"b":{"c":3,"c":4},"a":2})";
    auto plain = parse(text);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(dump(*plain), R"({"a":2,"b":{"c":4}})");
    auto kept = parse(text, {.keep_duplicate_keys = true});
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->size(), 3u);
    EXPECT_EQ(*find_key(*kept, "a"), Json(2));
    EXPECT_EQ(find_key(*kept, "z"), nullptr);
    // Values handed on carry no repeats.
    EXPECT_EQ(dump(read<Json>(*kept).value()), dump(*plain));
}

struct Pair {
    std::string id;
    std::optional<std::int64_t> count;
};

struct Strict {
    std::string id;
    std::string name;
};

}  // namespace

template <>
struct Record<Pair> {
    static constexpr std::string_view name = "Pair";
    static constexpr auto fields = std::make_tuple(field("id", &Pair::id), field("count", &Pair::count));
};

template <>
struct Record<Strict> {
    static constexpr std::string_view name = "Strict";
    static constexpr bool refuse_duplicate_keys = true;
    static constexpr auto fields = std::make_tuple(field("id", &Strict::id), field("name", &Strict::name));
};

namespace {

TEST(JsonRecord, RepeatedFieldsAreRefusedOnlyByRecordsThatSaySo) {
    struct Case {
        const char* text;
        const char* strict_error;  // read as a Strict; as a Pair every case reads, last value winning
    } cases[] = {
        {R"({"id":"x","id":"a","name":"n"})", "duplicate field `id`"},
        {R"({"id":"a","name":"n","name":"m"})", "duplicate field `name`"},
        {R"({"id":"a","name":"n","extra":1,"extra":2})", nullptr},  // unknown keys stay ignored
    };
    for (const auto& c : cases) {
        auto v = parse(c.text, {.keep_duplicate_keys = true});
        ASSERT_TRUE(v.ok()) << c.text;
        auto pair = read<Pair>(*v);
        ASSERT_TRUE(pair.ok()) << c.text << ": " << pair.error().message;
        EXPECT_EQ(pair->id, "a");
        auto strict = read<Strict>(*v);
        if (c.strict_error) {
            ASSERT_FALSE(strict.ok()) << c.text;
            EXPECT_EQ(strict.error().message, c.strict_error);
        } else {
            EXPECT_TRUE(strict.ok()) << c.text;
        }
    }
}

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
