// The URL parser and the scope patterns: any text parses or is refused, and a parsed URL
// is matched against the patterns the scopes use.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static const char* const kPatterns[] = {"https://*", "http://localhost:3001/*", "https://*.example.com/*",
                                            "mailto:*", "asset://localhost/*"};
    if (auto u = vantle::url::parse(text)) {
        (void)u->origin();
        (void)u->effective_port();
        for (const char* p : kPatterns) vantle::url::Pattern::parse(p)->matches(*u);
    }
    if (auto pattern = vantle::url::Pattern::parse(text))
        if (auto u = vantle::url::parse("https://a.example.com:8443/x/y?q=1#f")) (void)pattern->matches(*u);
    auto decoded = vantle::url::decode_component(text);
    auto encoded = vantle::url::encode_component(text);
    auto back = vantle::url::decode_component(encoded);
    if (!back || *back != text) __builtin_trap();
    (void)decoded;
    return 0;
}
