#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace vantle::shell {
namespace {

TEST(NavigationPolicy, FramesShowOnlyWhatTheirKindMay) {
    const NavigationRules running{"vantle", "localhost", 17873};
    const NavigationRules stopped{"vantle", "localhost", std::nullopt};
    struct Case {
        const char* uri;
        bool main;     // the main frame, server running
        bool sub;      // a frame inside the page, server running
        bool stopped;  // a frame inside the page, no server
    } cases[] = {
        {"vantle://localhost/", true, false, false},
        {"vantle://localhost/index.html#/x", true, false, false},
        {"vantle://localhost", true, false, false},
        {"vantle://localhost@evil.example/", false, false, false},
        {"vantle://localhost:8080/", false, false, false},
        {"vantle://other/", false, false, false},
        {"http://127.0.0.1:17873/youtube/abc", false, true, false},
        {"http://127.0.0.1:17873/youtube/", false, false, false},
        {"http://127.0.0.1:17873/", false, false, false},
        {"http://127.0.0.1:17873/token", false, false, false},
        {"http://127.0.0.1:17872/youtube/abc", false, false, false},
        {"http://127.0.0.1:1787/youtube/abc", false, false, false},
        {"http://127.0.0.1:17870/youtube/abc", false, false, false},
        {"http://127.0.0.1:17873@any.host/youtube/abc", false, false, false},
        {"http://127.0.0.1:1787@any.host/", false, false, false},
        {"http://user@127.0.0.1:17873/youtube/abc", false, false, false},
        {"https://127.0.0.1:17873/youtube/abc", false, false, false},
        {"http://localhost:17873/youtube/abc", false, false, false},
        {"blob:vantle://localhost/5b1e", false, true, true},
        {"about:blank", false, true, true},
        {"about:srcdoc", false, true, true},
        {"https://example.com/", false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"data:text/html,<p>x</p>", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(main_frame_may_show(running, c.uri), c.main) << c.uri;
        EXPECT_EQ(sub_frame_may_show(running, c.uri), c.sub) << c.uri;
        EXPECT_EQ(sub_frame_may_show(stopped, c.uri), c.stopped) << c.uri;
    }
}

TEST(NavigationPolicy, UserLinksToWebMailAndPhoneGoToTheOpener) {
    for (const char* uri :
         {"https://example.com/a", "http://127.0.0.1:1787@any.host/", "mailto:a@b.c", "tel:+1"})
        EXPECT_TRUE(opens_externally(uri)) << uri;
    for (const char* uri :
         {"file:///etc/passwd", "javascript:alert(1)", "vantle://localhost/", "http:relative"})
        EXPECT_FALSE(opens_externally(uri)) << uri;
}

TEST(NavigationPolicy, RemoteWindowsShowWebPagesAndNothingOfTheApp) {
    for (const char* uri :
         {"https://www.zhihu.com/signin?next=%2Fanswer%2F2", "http://127.0.0.1:8080/a", "about:blank",
          "about:srcdoc", "blob:https://www.zhihu.com/5b1e", "data:text/html,x"})
        EXPECT_TRUE(remote_window_may_show(uri)) << uri;
    for (const char* uri : {"vantle://localhost/", "ipc://localhost/get_extension_import_token",
                            "asset://localhost/%2Fetc%2Fpasswd", "file:///etc/passwd", "javascript:alert(1)",
                            "http:relative", "about:config"})
        EXPECT_FALSE(remote_window_may_show(uri)) << uri;
}

}  // namespace
}  // namespace vantle::shell
