// What the frames of the window "main" (and of windows on remote pages) may show, decided on the parsed
// address: the main frame stays on the app origin; frames inside the page show only blob: and empty
// documents and the loopback video player, at the exact port of the running loopback
// server and nowhere else, never a page of the app origin. This header names no GTK type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::shell {

struct NavigationRules {
    std::string app_scheme;  // "vantle"
    std::string app_host;    // "localhost"
    // The loopback server's port while it runs; without it no loopback address is shown.
    std::optional<std::uint16_t> player_port;
};

// The path below which the loopback server serves its video player.
inline constexpr std::string_view kPlayerPath = "/youtube/";

bool main_frame_may_show(const NavigationRules& rules, std::string_view uri);
bool sub_frame_may_show(const NavigationRules& rules, std::string_view uri);

// Web, mail and phone addresses, which a user's click hands to the opener.
bool opens_externally(std::string_view uri);

// An http(s) address with a host.
bool is_web_address(std::string_view uri);

// What a frame of a window on remote pages may show: web pages and the documents pages make
// themselves (empty, srcdoc, blob:, data:); never the app's own schemes or local files.
bool remote_window_may_show(std::string_view uri);

}  // namespace vantle::shell
