// A small parser for the absolute URLs the shell checks against its scopes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantle::url {

struct Url {
    std::string scheme;    // lower case, without ':'
    std::string userinfo;  // empty when absent
    std::string host;      // lower case; brackets kept off IPv6 literals
    std::optional<int> port;
    std::string path;           // starts with '/' for hierarchical URLs, may be empty
    std::string query;          // without '?'
    std::string fragment;       // without '#'
    bool hierarchical = false;  // had "//" after the scheme

    // The port written or implied by the scheme (80, 443), if any.
    std::optional<int> effective_port() const;
    // "scheme://host[:port]" for hierarchical URLs.
    std::string origin() const;
};

std::optional<Url> parse(std::string_view text);

// A pattern such as "https://*", "http://localhost:3001/*", "https://*.example.com/*",
// "mailto:*". The host may be "*" or start with "*."; the rest is a glob on the text after
// the authority where '*' matches anything.
class Pattern {
public:
    static std::optional<Pattern> parse(std::string_view text);
    bool matches(const Url& u) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::string scheme_;
    bool hierarchical_ = false;
    std::string host_;  // "*", "*.suffix" or exact
    std::optional<int> port_;
    std::string rest_;  // glob over path+query (hierarchical) or over the whole opaque part
};

bool glob_match(std::string_view pattern, std::string_view text);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-._~"), so the
// text is one path segment or query value whatever it holds.
std::string encode_component(std::string_view text);

// Every "%" and two hex digits as the byte they name; nothing when a "%" is not followed by
// two hex digits. "+" stays itself.
std::optional<std::string> decode_component(std::string_view text);

// application/x-www-form-urlencoded: "a=1&b=x+y", pairs in the order given.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace vantle::url
