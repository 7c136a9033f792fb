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
    for (const char* bad : {"", "https", "https://", "https://a*b.com/*", "https://host:99999/*",
                            "1http://x/*", "https://ex ample.com/*"})
        EXPECT_FALSE(Pattern::parse(bad)) << bad;
}

TEST(UrlEncoding, ComponentsKeepOnlyUnreservedBytesAndFormsUsePlusForBlanks) {
    EXPECT_EQ(encode_component("t-1_a.b~c"), "t-1_a.b~c");
    EXPECT_EQ(encode_component("a/../b?x=1#y z"), "a%2F..%2Fb%3Fx%3D1%23y%20z");
    EXPECT_EQ(encode_component("栖\n"), "%E6%A0%96%0A");
    EXPECT_EQ(form_encode({{"action", "getPolicy"}, {"model", "paraformer-v2"}}),
              "action=getPolicy&model=paraformer-v2");
    EXPECT_EQ(form_encode({{"q", "a b&c=d*~"}}), "q=a+b%26c%3Dd*%7E");
    EXPECT_EQ(form_encode({}), "");
}

TEST(UrlEncoding, ComponentsDecodeBackAndRefuseBrokenEscapes) {
    EXPECT_EQ(decode_component("%E6%a0%96%0A+x"), "栖\n+x");
    EXPECT_EQ(decode_component(encode_component("a/../b?x=1#y z")), "a/../b?x=1#y z");
    for (const char* broken : {"%", "%4", "a%G1", "%%41"})
        EXPECT_EQ(decode_component(broken), std::nullopt) << broken;
}

}  // namespace
}  // namespace vantle::url
