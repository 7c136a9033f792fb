/*
 * Checks which ids and addresses count as YouTube videos, and the exact page and policy text used
 * to embed one. The id and address tests loop over cases from a JSON fixture, so new cases need no
 * change here. The page tests compare whole strings, so a change to the markup has to be repeated
 * in them.
 */
#include "youtube_player/youtube_player.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/json.hpp"

namespace vantle::youtube_player {
namespace {

// The id and address cases are the page's as well (its video-id tests read the same file).
json::Json video_id_cases() {
    // The macro must expand to a string literal, since it is joined to the path at compile time.
    std::ifstream in(VANTLE_TEST_FIXTURES "/youtube/video-ids.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto cases = json::parse(text.str());
    EXPECT_TRUE(cases.ok());
    return cases.ok() ? std::move(cases).value() : json::Json::object();
}

TEST(VideoIds, AreElevenBytesOfLettersDigitsDashAndUnderscore) {
    const json::Json cases = video_id_cases();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(cases.at("ids").empty());
    for (const auto& c : cases.at("ids")) {
        const auto id = c.at("id").get<std::string>();
        EXPECT_EQ(valid_video_id(id), c.at("valid").get<bool>()) << id;
    }
}

TEST(VideoAddresses, NameAVideoOnlyWithAValidId) {
    const json::Json cases = video_id_cases();
    ASSERT_FALSE(cases.at("addresses").empty());
    for (const auto& c : cases.at("addresses")) {
        // A case's native flag, where present, overrides the rule that a non-null id means a
        // video.
        const bool video = c.contains("native") ? c.at("native").get<bool>() : !c.at("id").is_null();
        const auto url = c.at("url").get<std::string>();
        EXPECT_EQ(is_youtube_url(url), video) << url;
    }
}

TEST(PlayerPage, IsOneLineThatFramesTheEmbedAddress) {
    EXPECT_EQ(
        player_page_html("AbC-123_xyz"),
        "<!doctype html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"referrer\" content=\"strict-origin-when-cross-origin\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>YouTube</title>"
        "<style>html,body,iframe{margin:0;width:100%;height:100%;border:0;overflow:hidden;background:#000}"
        "</style></head><body><iframe title=\"YouTube 视频\" "
        "src=\"https://www.youtube.com/embed/AbC-123_xyz\" "
        "referrerpolicy=\"strict-origin-when-cross-origin\" "
        "allow=\"autoplay; encrypted-media; picture-in-picture; fullscreen\" allowfullscreen></iframe>"
        "</body></html>");
    // The inline style block needs 'unsafe-inline', and frame-src must match the iframe's host,
    // because default-src 'none' blocks the rest.
    EXPECT_EQ(player_page_policy(),
              "default-src 'none'; style-src 'unsafe-inline'; frame-src https://www.youtube.com");
}

}  // namespace
}  // namespace vantle::youtube_player
