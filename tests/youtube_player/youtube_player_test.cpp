#include "youtube_player/youtube_player.hpp"

#include <gtest/gtest.h>

namespace vantle::youtube_player {
namespace {

TEST(VideoIds, AreElevenBytesOfLettersDigitsDashAndUnderscore) {
    EXPECT_TRUE(valid_video_id("AbC-123_xyz"));
    for (std::string_view id :
         {"", "abc", "AbC-123_xy", "AbC-123_xyzz", "AbC-123_xy/", "AbC-123 xyz", "AbC-123_xy\xC3"})
        EXPECT_FALSE(valid_video_id(id)) << id;
}

TEST(VideoAddresses, NameAVideoOnlyWithAValidId) {
    struct Case {
        std::string_view url;
        bool video;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=AbC-123_xyz", true},
        {"http://youtube.com/watch?feature=x&v=AbC-123_xyz&v=bad", true},
        {"  https://YouTube.COM/watch?v=AbC-123_xyz#t=1  ", true},
        {"https://www.youtube.com/watch?v=AbC%2D123_xyz", true},
        {"https://www.youtube.com/watch?v=AbC-123_xy", false},
        {"https://www.youtube.com/watch?v=AbC-123_xyz+", false},
        {"https://www.youtube.com/watch", false},
        {"https://www.youtube.com/watch/?v=AbC-123_xyz", false},
        {"https://www.youtube.com/shorts/AbC-123_xyz", true},
        {"https://www.youtube.com/shorts/AbC-123_xyz/more", true},
        {"https://www.youtube.com/shorts/", false},
        {"https://www.youtube.com/embed/AbC-123_xyz", false},
        {"https://m.youtube.com/watch?v=AbC-123_xyz", false},
        {"https://www.www.youtube.com/watch?v=AbC-123_xyz", false},
        {"https://youtu.be/AbC-123_xyz", true},
        {"https://youtu.be/AbC-123_xyz?t=5", true},
        {"https://www.youtu.be/AbC-123_xyz", true},
        {"https://youtu.be//AbC-123_xyz", false},
        {"https://youtu.be:8443/AbC-123_xyz", true},
        {"https://youtu.be:99999/AbC-123_xyz", false},
        {"ftp://youtu.be/AbC-123_xyz", false},
        {"youtu.be/AbC-123_xyz", false},
        {"https://user@youtu.be/AbC-123_xyz", true},
        {"https://example.com/watch?v=AbC-123_xyz", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_youtube_url(c.url), c.video) << c.url;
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
    EXPECT_EQ(player_page_policy(),
              "default-src 'none'; style-src 'unsafe-inline'; frame-src https://www.youtube.com");
}

}  // namespace
}  // namespace vantle::youtube_player
