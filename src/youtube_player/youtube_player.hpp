// The video service as the loopback server knows it: its host names, video ids, the
// addresses that name a video, and the player page that embeds one.
#pragma once

#include <string>
#include <string_view>

namespace vantle::youtube_player {

struct VideoHosts {
    std::string_view main_domain;   // watch pages: /watch?v=ID and /shorts/ID
    std::string_view short_domain;  // short links: /ID
    std::string_view embed_host;    // the player frame: https://{embed_host}/embed/ID
};

inline constexpr VideoHosts kVideoHosts{"youtube.com", "youtu.be", "www.youtube.com"};

// Exactly 11 bytes, each an ASCII letter or digit, "-" or "_".
bool valid_video_id(std::string_view id);

// True for an http(s) watch page, shorts page or short link whose id is valid.
bool is_youtube_url(std::string_view url);

// The one-line page that frames the player for a valid id; it carries no script.
std::string player_page_html(std::string_view id);

// The security policy sent with the player page.
std::string player_page_policy();

}  // namespace vantle::youtube_player
