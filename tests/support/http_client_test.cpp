#include "support/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "bridges/access_list.hpp"
#include "fakes/loopback_server.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::http {
namespace {

using fakes::http_answer;
using fakes::LoopbackServer;
using fakes::SeenRequest;
using namespace std::chrono_literals;

TEST(HttpHeaders, RefuseLineBreaksAndControlCharacters) {
    struct Case {
        std::string name, value;
        bool ok;
    };
    const Case cases[] = {
        {"Authorization", "Bearer abc", true},
        {"X-Empty", "", true},
        {"X-Tab", "a\tb", true},
        {"X-Utf8", "栖页", true},
        {"Authorization", "Bearer abc\r\nX-Injected: 1", false},
        {"X-Lf", "a\nb", false},
        {"X-Nul", std::string("a\0b", 3), false},
        {"X-Del", "a\x7f", false},
        {"Bad Name", "v", false},
        {"Bad:Name", "v", false},
        {"", "v", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_header(c.name, c.value).ok(), c.ok) << c.name << "=" << c.value;

    // The request is refused before anything is sent.
    LoopbackServer server([](const auto&, int fd) { LoopbackServer::send(fd, http_answer(200, "", "")); });
    Request r;
    r.url = server.url();
    r.headers = {{"Referer", "https://a.example/\r\nHost: evil"}};
    EXPECT_FALSE(fetch(r).ok());
    r.headers.clear();
    r.user_agent = "vantle/0.1\n";
    EXPECT_FALSE(fetch(r).ok());
    EXPECT_TRUE(server.seen().empty());
}

TEST(HttpClient, SendsTheCallersRequestAsGiven) {
    LoopbackServer server([](const auto&, int fd) {
        LoopbackServer::send(
            fd,
            http_answer(201, "Content-Type: application/json\r\nX-Two: a\r\nX-Two: b\r\n", "{\"ok\":true}"));
    });
    Request r;
    r.method = "post";
    r.url = server.url("/v1/embeddings?x=1#frag");
    r.headers = {{"Authorization", "Bearer key"}, {"Content-Type", "application/json"}};
    r.body = R"({"input":"栖页"})";
    r.user_agent = "vantle/0.1";
    auto resp = fetch(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    EXPECT_EQ(resp->status, 201);
    EXPECT_EQ(resp->body, "{\"ok\":true}");
    ASSERT_EQ(resp->headers.size(), 5u);  // Content-Type, X-Two twice, Content-Length, Connection
    EXPECT_EQ(find_header(resp->headers, "x-two"), "a");
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line(), "POST /v1/embeddings?x=1 HTTP/1.1");
    EXPECT_NE(seen[0].head.find("Authorization: Bearer key\r\n"), std::string::npos);
    EXPECT_NE(seen[0].head.find("User-Agent: vantle/0.1\r\n"), std::string::npos);
    EXPECT_EQ(seen[0].head.find("Expect:"), std::string::npos);
    EXPECT_EQ(seen[0].body, R"({"input":"栖页"})");
}

TEST(HttpClient, MultipartBodiesCarryFieldsAndFiles) {
    LoopbackServer server([](const auto&, int fd) { LoopbackServer::send(fd, http_answer(200, "", "")); });
    fakes::TempDir tmp;
    auto file = tmp / "part.wav";
    { std::ofstream(file) << "RIFFdata"; }
    Request r;
    r.method = "POST";
    r.url = server.url("/upload");
    r.form = {{"key", "uploads/a.wav", {}, {}, {}}, {"file", {}, file, "a.wav", "audio/wav"}};
    ASSERT_TRUE(fetch(r).ok());
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].head.find("Content-Type: multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(seen[0].body.find("name=\"key\"\r\n\r\nuploads/a.wav\r\n"), std::string::npos);
    EXPECT_NE(
        seen[0].body.find("name=\"file\"; filename=\"a.wav\"\r\nContent-Type: audio/wav\r\n\r\nRIFFdata\r\n"),
        std::string::npos);
}

// Every redirect target is checked before it is contacted; the page's scope admits plain
// HTTP only at localhost:3001, so an HTTPS answer cannot send the request to a LAN host.
TEST(HttpClient, RedirectTargetsAreCheckedOnEveryHop) {
    LoopbackServer target(
        [](const auto&, int fd) { LoopbackServer::send(fd, http_answer(200, "", "reached")); });
    std::string location = target.url("/stolen");
    LoopbackServer first([&](const SeenRequest& r, int fd) {
        if (r.line().find("/same") != std::string::npos)
            LoopbackServer::send(fd, http_answer(302, "Location: /final\r\n", "redirect body"));
        else if (r.line().find("/final") != std::string::npos)
            LoopbackServer::send(fd, http_answer(200, "", "final"));
        else LoopbackServer::send(fd, http_answer(307, "Location: " + location + "\r\n", ""));
    });
    auto only_first = [&](const url::Url& u) -> Result<void> {
        if (u.port != first.port())
            return make_error("outside: " + u.host + ":" + std::to_string(u.port.value_or(0)));
        return {};
    };

    Request r;
    r.url = first.url("/same");
    r.allow = only_first;
    auto followed = fetch(r);
    ASSERT_TRUE(followed.ok()) << followed.error().message;
    EXPECT_EQ(followed->body, "final");
    EXPECT_EQ(followed->url, first.url("/final"));

    r.url = first.url("/away");
    auto refused = fetch(r);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "outside: 127.0.0.1:" + std::to_string(target.port()));
    EXPECT_TRUE(target.seen().empty());

    r.max_redirects = 0;  // the redirect itself is the answer
    auto as_is = fetch(r);
    ASSERT_TRUE(as_is.ok());
    EXPECT_EQ(as_is->status, 307);
    EXPECT_TRUE(target.seen().empty());
}

TEST(HttpClient, PageScopeAdmitsHttpsAndTheLocalServiceOnly) {
    auto list = bridges::build_access_list();
    ASSERT_TRUE(list.ok());
    const bridges::UrlScope* scope = list->command_scope(1);
    ASSERT_NE(scope, nullptr);
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.deepseek.com/chat/completions", true},
        {"https://any.example.org/feed.xml?x=1", true},
        {"HTTPS://Example.ORG/", true},
        {"http://localhost:3001/", true},
        {"http://localhost:3001/v1/embeddings", true},
        {"http://LOCALHOST:3001/x", true},
        {"http://localhost:3001", true},
        {"http://localhost/x", false},
        {"http://localhost:3002/x", false},
        {"http://127.0.0.1:3001/x", false},
        {"http://192.168.1.1/", false},
        {"http://example.org/", false},
        {"https://user:pass@example.org/", false},
        {"http://localhost:3001@evil.example/x", false},
    };
    for (const auto& c : cases) {
        auto parsed = parse_request_url(c.url);
        ASSERT_TRUE(parsed.ok()) << c.url;
        EXPECT_EQ(scope->allows(parsed->url), c.allowed) << c.url;
    }
    for (const char* bad :
         {"file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)", "https://exa mple.org/", "//x"})
        EXPECT_FALSE(parse_request_url(bad).ok()) << bad;
}

TEST(HttpClient, RedirectsDropCredentialsAcrossOriginsAndTurnSeeOtherIntoGet) {
    LoopbackServer other(
        [](const auto&, int fd) { LoopbackServer::send(fd, http_answer(200, "", "other")); });
    std::string location = other.url("/landing");
    LoopbackServer first([&](const auto&, int fd) {
        LoopbackServer::send(fd, http_answer(303, "Location: " + location + "\r\n", ""));
    });
    Request r;
    r.method = "POST";
    r.url = first.url("/form");
    r.headers = {{"Authorization", "Bearer secret"}, {"Content-Type", "application/json"}, {"X-Keep", "1"}};
    r.body = "{}";
    auto resp = fetch(r);
    ASSERT_TRUE(resp.ok()) << resp.error().message;
    auto seen = other.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line(), "GET /landing HTTP/1.1");
    EXPECT_EQ(seen[0].head.find("Authorization"), std::string::npos);
    EXPECT_EQ(seen[0].head.find("Content-Type"), std::string::npos);
    EXPECT_NE(seen[0].head.find("X-Keep: 1"), std::string::npos);
    EXPECT_TRUE(seen[0].body.empty());
}

TEST(HttpTransfer, HeadArrivesBeforeTheBodyAndCancelEndsAStalledTransfer) {
    // The rest of the body never comes while the test runs: a read that ends with the text of
    // a cancellation was ended by the cancel (the server's giving up would end it otherwise).
    std::atomic<bool> release{false};
    LoopbackServer server([&](const auto&, int fd) {
        LoopbackServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
        for (int i = 0; i < 1200 && !release; ++i) std::this_thread::sleep_for(50ms);
    });
    Request r;
    r.url = server.url();
    auto t = Transfer::open(r);
    ASSERT_TRUE(t.ok()) << t.error().message;
    EXPECT_EQ((*t)->head().status, 200);
    auto first = (*t)->read(1024);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, "first");

    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        (*t)->cancel();
    });
    auto rest = (*t)->read(1024);
    canceller.join();
    release = true;
    ASSERT_FALSE(rest.ok());
    EXPECT_EQ(rest.error().message, kCancelled);
}

TEST(HttpTransfer, CancelBeforeTheAnswerAndLowSpeedLimitEndTheWait) {
    std::atomic<bool> release{false};
    LoopbackServer server([&](const auto&, int) {
        for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(50ms);
    });
    Request r;
    r.url = server.url();
    r.cancel = std::make_shared<CancelFlag>();
    std::thread canceller([flag = r.cancel] {
        std::this_thread::sleep_for(200ms);
        flag->cancel();
    });
    auto cancelled = fetch(r);
    canceller.join();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().message, kCancelled);

    Request slow;
    slow.url = server.url();
    slow.low_speed_bytes = 1;
    slow.low_speed_time = 1s;
    auto stalled = fetch(slow);
    release = true;
    ASSERT_FALSE(stalled.ok());
    EXPECT_NE(stalled.error().message.find("error sending request"), std::string::npos)
        << stalled.error().message;
}

TEST(HttpClient, BodyLimitAndRefusedConnectionsAreErrors) {
    LoopbackServer server(
        [](const auto&, int fd) { LoopbackServer::send(fd, http_answer(200, "", std::string(5000, 'x'))); });
    Request r;
    r.url = server.url();
    auto big = fetch(r, 1000);
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().message, "response body exceeds 1000 bytes");

    r.url = "http://127.0.0.1:1/";  // nothing listens on port 1
    auto refused = fetch(r);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("error sending request for url (http://127.0.0.1:1/)"),
              std::string::npos)
        << refused.error().message;
}

}  // namespace
}  // namespace vantle::http
