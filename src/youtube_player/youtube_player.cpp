/*
 * Tells whether a text is an http(s) address that names a video, and builds the page that embeds
 * one. An address is cleaned and split into host, path and query; the host decides where the id
 * sits, and the id's own check has the last word. The page builder inserts its id unescaped, so
 * callers have to check the id first. Page and policy take the frame's host from the same table,
 * which keeps them in step.
 */
#include "youtube_player/youtube_player.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace vantle::youtube_player {

namespace {

// The path starts with "/" and the query lacks its "?"; both are still percent-encoded. User info,
// port and fragment are not kept.
struct HttpUrl {
    std::string host;  // lower case
    std::string path;
    std::string query;
};

// Takes an unsigned char because UTF-8 bytes above 0x7F would be negative in a signed char and
// count as controls.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The parts of an http(s) address as a browser's URL parser reads them: blanks and
// controls around it dropped, tabs and line breaks inside removed, backslashes taken as
// slashes, the host lower-cased. Anything else is not an address here.
std::optional<HttpUrl> parse_http_url(std::string_view text) {
    while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // Removing inner tabs changes the text, so the work goes on in a copy; rest, authority and
    // host are views into it and have to be copied out before the return.
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') s += c == '\\' ? '/' : c;
    std::string_view rest = s;
    if (starts_with_ci(rest, "https:")) rest.remove_prefix(6);
    else if (starts_with_ci(rest, "http:")) rest.remove_prefix(5);
    else return std::nullopt;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    std::size_t auth_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, auth_end);
    rest = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        // At most five digits keep the number at 99999 or less, so std::stoi cannot overflow. An
        // empty port, as in "youtu.be:", passes and skips the conversion, which would throw.
        if (port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        if (!port.empty() && std::stoi(std::string(port)) > 65535) return std::nullopt;
        host = authority.substr(0, colon);
    }
    if (host.empty()) return std::nullopt;
    HttpUrl u;
    u.host.resize(host.size());
    std::transform(host.begin(), host.end(), u.host.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Cut before the "?" is looked for: in "/watch#?v=ID" the "?" belongs to the fragment and
    // there is no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::size_t q = rest.find('?');
    u.path = std::string(rest.substr(0, q));
    if (u.path.empty()) u.path = "/";
    if (q != std::string_view::npos) u.query = std::string(rest.substr(q + 1));
    return u;
}

// application/x-www-form-urlencoded decoding: "+" is a blank, "%XX" a byte; a "%" that
// starts no escape stays as it is.
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            out += char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The value of the first query parameter with that name, or empty.
std::string query_value(std::string_view query, std::string_view name) {
    // Names are compared after decoding, so "%76=ID" counts as v. The first match ends the search
    // even when its value is empty: "v=&v=ID" gives an empty text.
    while (true) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            if (form_decode(pair.substr(0, eq)) == name)
                return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) return {};
        query.remove_prefix(amp + 1);
    }
}

// The segment of the path at that index, counting the empty text before the leading "/"
// as segment 0; empty when the path has fewer segments.
std::string_view path_segment(std::string_view path, std::size_t index) {
    // "/shorts/ID/x" at index 2: the first step leaves "shorts/ID/x", the second "ID/x", and the
    // text up to the next "/" is "ID".
    for (std::size_t i = 0; i < index; ++i) {
        std::size_t slash = path.find('/');
        if (slash == std::string_view::npos) return {};
        path.remove_prefix(slash + 1);
    }
    return path.substr(0, path.find('/'));
}

}  // namespace

// No accepted byte can close an HTML attribute or start another path segment or query, which
// player_page_html relies on.
bool valid_video_id(std::string_view id) {
    return id.size() == 11 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '-' || c == '_';
           });
}

bool is_youtube_url(std::string_view text) {
    auto u = parse_http_url(text);
    if (!u) return false;
    std::string_view host = u->host;
    if (host.size() > 3 && host.substr(0, 4) == "www.") host.remove_prefix(4);
    std::string candidate;
    if (host == kVideoHosts.main_domain) {
        if (u->path == "/watch") candidate = query_value(u->query, "v");
        else if (u->path.starts_with("/shorts/")) candidate = std::string(path_segment(u->path, 2));
        else return false;
    } else if (host == kVideoHosts.short_domain) {
        candidate = std::string(path_segment(u->path, 1));
    } else {
        return false;
    }
    return valid_video_id(candidate);
}

std::string player_page_html(std::string_view id) {
    std::string html = "<!doctype html><html><head><meta charset=\"utf-8\">"
                       "<meta name=\"referrer\" content=\"strict-origin-when-cross-origin\">"
                       "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                       "<title>YouTube</title>"
                       "<style>html,body,iframe{margin:0;width:100%;height:100%;border:0;overflow:hidden;"
                       "background:#000}</style>"
                       "</head><body><iframe title=\"YouTube 视频\" src=\"https://";
    html += kVideoHosts.embed_host;
    html += "/embed/";
    html += id;
    html += "\" referrerpolicy=\"strict-origin-when-cross-origin\" "
            "allow=\"autoplay; encrypted-media; picture-in-picture; fullscreen\" allowfullscreen></iframe>"
            "</body></html>";
    return html;
}

// Everything is refused by default, scripts included; the two exceptions are for the page's inline
// style element and its one iframe.
std::string player_page_policy() {
    return "default-src 'none'; style-src 'unsafe-inline'; frame-src https://" +
           std::string(kVideoHosts.embed_host);
}

}  // namespace vantle::youtube_player
