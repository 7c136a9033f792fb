/*
 * Feeds JSON texts to read_import_payload and checks either the record it returns or the reason it
 * gives for refusing. The blank and video checks are a second step: import_refusal takes a record
 * that is already built and returns a reason, or nothing when the record is acceptable. A text can
 * therefore parse without error, as one with an empty html does here, and still be refused
 * afterwards.
 */
#include "extension_server/import_payload.hpp"

#include <gtest/gtest.h>

namespace vantle::extension_server {
namespace {

TEST(ImportPayloadReader, ReadsTheFieldsAndIgnoresUnknownKeys) {
    auto p = read_import_payload(
        R"( {"extra":{"deep":[1,{"x":null}],"n":-1.5e3},"url":" u ","html":"a\"b\\c\/\n\u4e2d\ud83d\ude00\ud800",)"
        R"("title":"t","siteName":null,"capturedAt":-9223372036854775808} )");
    ASSERT_TRUE(p.ok()) << p.error().message;
    // The spaces stay: the reader doesn't trim, and blankness is judged later by import_refusal.
    EXPECT_EQ(p->url, " u ");
    EXPECT_EQ(p->html, "a\"b\\c/\n\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(p->title, "t");
    EXPECT_FALSE(p->site_name.has_value());
    EXPECT_EQ(p->captured_at, INT64_MIN);
    auto bare = read_import_payload(R"({"url":"u","html":""})");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->title, "");
    EXPECT_FALSE(bare->captured_at.has_value());
}

TEST(ImportPayloadReader, RefusesWhatIsNotAPayload) {
    struct Case {
        std::string text;
        std::string error;  // a prefix of the reason
    };
    // Byte positions count from 1. In {"url":"u" "html":"h"} the first value ends at byte 10 and
    // the space is byte 11, so the quote found in place of a comma is byte 12. A leading zero ends
    // its number, so 01 fails at the 1 with a complaint about the missing comma.
    const Case cases[] = {
        {"", "unexpected end of input at byte 1"},
        {"[1]", "invalid type: sequence, expected struct ImportPayload"},
        {"\"x\"", "invalid type: string \"x\", expected struct ImportPayload"},
        {R"({"url":"u","html":"h"} x)", "syntax error at byte 24: trailing characters"},
        {R"({"url":"u","html":"h",})", "syntax error at byte 23: expected a key"},
        {R"({"url":"u" "html":"h"})", "syntax error at byte 12: expected ',' or '}'"},
        {R"({"url":"u","html":"h)", "unexpected end of input"},
        {"{\"url\":\"u\",\"html\":\"a\tb\"}", "syntax error at byte 21: control character in string"},
        {R"({"url":"u","html":"\x"})", "syntax error at byte 20: invalid escape"},
        {R"({"url":"u","html":"\u12"})", R"(syntax error at byte 20: invalid \u escape)"},
        {R"({"url":"u","html":"h","n":01})", "syntax error at byte 28: expected ',' or '}'"},
        {R"({"url":"u","html":"h","n":1.})", "syntax error at byte 29: expected a digit after '.'"},
        {R"({"url":"u","html":"h","n":1e999})", "syntax error at byte 27: number out of range"},
        {R"({"url":"u","html":"h","n":tru})", "syntax error at byte 27: expected a value"},
        {R"({"url":"u","html":"h","url":"v"})", "duplicate field `url`"},
        {R"({"url":"u","html":"h","x":{"a":1,"a":2}})", "duplicate field `a`"},
        {R"({"html":"h"})", "missing field `url`"},
        {R"({"url":"u"})", "missing field `html`"},
        {R"({"url":null,"html":"h"})", "invalid type: null, expected a string"},
        {R"({"url":"u","html":["h"]})", "invalid type: sequence, expected a string"},
        {R"({"url":"u","html":"h","title":{}})", "invalid type: map, expected a string"},
        {R"({"url":"u","html":"h","capturedAt":1.0})", "invalid type: floating point `1.0`, expected i64"},
        {R"({"url":"u","html":"h","capturedAt":"1"})", "invalid type: string \"1\", expected i64"},
        {R"({"url":"u","html":"h","capturedAt":9223372036854775808})", "invalid value: integer"},
        {R"({"url":"u","html":"h","siteName":false})", "invalid type: boolean `false`, expected a string"},
        {R"({"url":"u","html":"h","x":)" + std::string(600, '[') + std::string(600, ']') + "}",
         "syntax error at byte"},
    };
    for (const auto& c : cases) {
        auto p = read_import_payload(c.text);
        ASSERT_FALSE(p.ok()) << c.text;
        // Only the start of the message is compared, so a case can leave out the tail, as the one
        // with 600 nested arrays does for its position.
        EXPECT_EQ(p.error().message.substr(0, c.error.size()), c.error) << c.text.substr(0, 60);
    }
}

TEST(ImportPayloadReader, RefusesABlankAddressOrAnEmptyPageThatIsNoVideo) {
    // The fields are url, title, html, site name and capture time, in that order. An empty result
    // means that nothing was refused.
    auto reason = [](std::string url, std::string html) {
        return import_refusal({std::move(url), "", std::move(html), std::nullopt, std::nullopt}).value_or("");
    };
    // The ideographic space U+3000 counts as blank, like the ASCII space and tab.
    EXPECT_EQ(reason(" \u3000\t", "<p>x</p>"), "缺少 url");
    EXPECT_EQ(reason("https://example.com", " \n"), "缺少 html");
    EXPECT_EQ(reason("https://youtu.be/AbC-123_xyz", ""), "");
    // This id has ten characters where the accepted one above has eleven, so the address is no
    // video and the empty html is refused.
    EXPECT_EQ(reason("https://youtube.com/watch?v=AbC-123_xy", ""), "缺少 html");
    EXPECT_EQ(reason("https://example.com", " x "), "");
}

}  // namespace
}  // namespace vantle::extension_server
