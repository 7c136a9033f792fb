#include <gtest/gtest.h>

#include "support/url.hpp"

namespace vantle::url {
namespace {

TEST(UrlPattern, MatchesSchemeHostPortAndPath) {
    struct Case {
        const char* pattern;
        const char* url;
        bool match;
    } cases[] = {
        {"https://*", "https://example.com/a?b", true},
        {"https://*", "http://example.com/", false},
        {"https://*", "https://user:pw@example.com/", false},
        {"http://localhost:3001/*", "http://localhost:3001/v1/chat", true},
        {"http://localhost:3001/*", "http://localhost:3002/", false},
        {"http://localhost:3001/*", "http://LOCALHOST:3001", true},
        {"http://localhost:3001/*", "http://localhost:3001@evil.com/", false},
        {"https://*.zhihu.com/*", "https://www.zhihu.com/question/1", true},
        {"https://*.zhihu.com/*", "https://zhihu.com/question/1", false},
        {"https://*.zhihu.com/*", "https://evilzhihu.com/", false},
        {"https://zhihu.com/*", "https://zhihu.com/", true},
        {"mailto:*", "mailto:a@b.c", true},
        {"mailto:*", "file:///etc/passwd", false},
        {"https://*", "https://exa mple.com/", false},
    };
    for (const auto& c : cases) {
        auto p = Pattern::parse(c.pattern);
        ASSERT_TRUE(p) << c.pattern;
        auto u = parse(c.url);
        EXPECT_EQ(u && p->matches(*u), c.match) << c.pattern << " vs " << c.url;
    }
}

TEST(UrlPattern, RefusesMalformedPatterns) {
    for (const char* bad : {"", "https", "https://", "https://a*b.com/*", "https://host:99999/*", "1http://x/*", "https://ex ample.com/*"})
        EXPECT_FALSE(Pattern::parse(bad)) << bad;
}

}  // namespace
}  // namespace vantle::url
