/*
 * Checks which commands a window may call and which URLs its HTTP commands may reach, then the
 * context built for the app. A command is granted by window, origin and command name together, so
 * the table changes one of them at a time around the allowed cases. The last test looks at the
 * content policies and at inputs for which no context may be built.
 */
#include <gtest/gtest.h>

#include "app/app_context.hpp"
#include "bridges/access_list.hpp"

namespace vantle::bridges {
namespace {

TEST(AccessList, GrantsPerWindowAndOrigin) {
    auto list = build_access_list();
    ASSERT_TRUE(list.ok());
    // The flag marks the app's own pages, which carry no origin text; a remote page has the flag
    // off and gives its origin.
    CallerOrigin local{true, ""};
    CallerOrigin qa{false, "https://www.zhihu.com"};
    CallerOrigin player{false, "http://127.0.0.1:17872"};
    struct Case {
        const char* window;
        CallerOrigin origin;
        const char* command;
        bool allowed;
    } cases[] = {
        {"main", local, "plugin:sql|load", true},
        {"main", local, "plugin:fs|read_file", true},
        {"main", local, "plugin:fs|remove", false},
        {"main", local, "plugin:dialog|confirm", false},
        {"main", player, "plugin:sql|load", false},
        {"zhihu-fetch", local, "plugin:sql|load", false},
        {"zhihu-fetch", qa, "plugin:sql|load", false},
        {"zhihu-fetch", qa, "plugin:event|emit", true},
        {"zhihu-fetch", qa, "plugin:event|listen", false},
        {"zhihu-fetch", CallerOrigin{false, "https://evil.example"}, "plugin:event|emit", false},
        {"other", local, "plugin:event|emit", false},
    };
    // A refusal in the table comes from a single mismatch: "main" loses sql|load once the caller
    // is the loopback player, and the remote page may emit events but not listen for them.
    for (const auto& c : cases)
        EXPECT_EQ(list->check(c.window, c.origin, c.command).allowed, c.allowed)
            << c.window << " " << c.command;
    EXPECT_EQ(list->check("main", local, "plugin:http|fetch_read_body").scope, 4);
}

TEST(AccessList, HttpScopesAdmitHttpsAndTheLoopbackDevelopmentPortOnly) {
    auto list = build_access_list();
    ASSERT_TRUE(list.ok());
    const UrlScope* scope = list->command_scope(1);
    ASSERT_NE(scope, nullptr);
    // Plain http passes for localhost on port 3001 and fails on 8080, so the port counts as much
    // as the host.
    for (auto [u, ok] :
         std::initializer_list<std::pair<const char*, bool>>{{"https://any.host/x", true},
                                                             {"http://localhost:3001/v1", true},
                                                             {"http://localhost:8080/", false},
                                                             {"http://example.com/", false},
                                                             {"ftp://example.com/", false}})
        EXPECT_EQ(scope->allows(*url::parse(u)), ok) << u;
}

TEST(AppContext, BuildsThePolicyAndRefusesBadPatterns) {
    auto ctx = app::build_context();
    ASSERT_TRUE(ctx.ok());
    EXPECT_EQ(ctx->main_window.width, 1280);
    EXPECT_EQ(ctx->main_window.title, "栖页");
    EXPECT_NE(ctx->csp.find("connect-src 'self' ipc: http://ipc.localhost blob: data:"), std::string::npos);
    // The development server may appear only in the development policy, never in the one checked
    // here.
    EXPECT_EQ(ctx->csp.find("localhost:1420"), std::string::npos);
    EXPECT_NE(ctx->csp_development.find("ws://localhost:1420"), std::string::npos);
    // Each bad input changes one field and leaves the rest at its default: a domain with a space
    // in it, then a version with only two parts.
    app::ContextInputs bad;
    bad.access.qa_domain = "exa mple.com";
    EXPECT_FALSE(app::build_context(bad).ok());
    app::ContextInputs bad_version;
    bad_version.version = "0.9";
    EXPECT_FALSE(app::build_context(bad_version).ok());
}

}  // namespace
}  // namespace vantle::bridges
