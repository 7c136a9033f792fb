/*
 * Starts the server on loopback ports and talks to it in raw bytes, so that malformed, slow and
 * unfinished requests can be checked as well as proper ones. The fixture owns a temporary folder,
 * a FakeApp and the server. A test prepares files or options, calls start, and only then uses the
 * request helpers, which need the running server's port and token. Accepted imports show up as
 * events in the FakeApp, and the reasons for refusals are read from captured stderr. The tests at
 * the end start servers themselves to check port choice, the endpoint record and failed starts.
 */
#include "extension_server/server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <stop_token>
#include <thread>

#include "fakes/fake_app.hpp"
#include "fakes/raw_http.hpp"
#include "fakes/temp_dir.hpp"
#include "support/process.hpp"

namespace vantle::extension_server {
namespace {

using namespace std::chrono_literals;
using fakes::http_request;
using fakes::RawAnswer;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Compared as a whole vector, so the order counts as well as the names and values.
const Headers kJsonHeaders{
    {"Content-Type", "application/json; charset=utf-8"},
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Headers", "Content-Type, X-Import-Token"},
    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
    {"Access-Control-Allow-Private-Network", "true"},
};

// One second for the head and for a pause in the body lets a stalled client get its answer within
// the 3s that the time-out tests wait. The total for a body stays much longer, so that it can't be
// what ends a stalled one.
http::Timeouts short_timeouts() {
    http::Timeouts t;
    t.head = 1s;
    t.body_idle = 1s;
    t.body_total = 20s;
    t.write = 10s;
    t.linger = 2s;
    return t;
}

// For tests that start a server without the fixture. Port 0 lets the system pick a free port, and
// server->port() then tells which one it was.
Options on_ports(std::vector<std::uint16_t> ports) {
    Options o;
    o.ports = std::move(ports);
    o.timeouts = short_timeouts();
    return o;
}

// The answer's headers without the framing ones the transport adds.
Headers without_framing(const RawAnswer& a) {
    Headers out;
    for (const auto& h : a.headers)
        if (h.first != "Content-Length" && h.first != "Connection") out.push_back(h);
    return out;
}

std::string payload(std::string_view url, std::string_view html, std::string_view extra = "") {
    return "{\"url\":\"" + std::string(url) + "\",\"html\":\"" + std::string(html) + "\"" +
           std::string(extra) + "}";
}

class ExtensionServerTest : public ::testing::Test {
protected:
    void SetUp() override { app_ = std::make_shared<fakes::FakeApp>(tmp_.path()); }

    // Ports and timeouts in the options are overwritten here, so a test that needs other limits
    // passes them as the second argument. Starting is kept apart from SetUp because some tests
    // first have to write the token file or set a handler.
    void start(Options options = {}, http::Timeouts timeouts = short_timeouts()) {
        options.ports = {0};
        options.timeouts = timeouts;
        server_ = start_server(app_, std::move(options));
        ASSERT_NE(server_, nullptr);
    }

    RawAnswer call(std::string raw) { return fakes::raw_exchange(server_->port(), std::move(raw)); }
    // The port is passed on because the server only answers requests that name its own host and
    // port.
    std::string request(std::string_view method, std::string_view target, const Headers& headers = {},
                        std::string_view body = {}) const {
        return fakes::http_request(server_->port(), method, target, headers, body);
    }
    std::string host() const { return fakes::host_line(server_->port()); }
    Headers token_header() const { return {{"X-Import-Token", server_->token()}}; }

    RawAnswer import(std::string_view body) { return call(request("POST", "/import", token_header(), body)); }

    // Copies the import events out of everything the app has emitted, oldest first. Its size is
    // the number of imports that got through.
    std::vector<fakes::FakeApp::Emitted> imports() {
        std::vector<fakes::FakeApp::Emitted> out;
        for (auto& e : app_->emitted())
            if (e.event == "extension-import") out.push_back(e);
        return out;
    }

    // Members are destroyed in reverse order, so the server stops before the fixture lets go of
    // the app and before the temporary folder goes.
    fakes::TempDir tmp_;
    std::shared_ptr<fakes::FakeApp> app_;
    std::unique_ptr<Server> server_;
};

TEST_F(ExtensionServerTest, AnswersEveryRouteWithItsStatusBodyAndHeaders) {
    start();
    std::string token = server_->token();
    struct Case {
        std::string request;
        int status;
        std::string body;
    };
    const std::string not_found = R"({"ok":false,"error":"NOT_FOUND"})";
    const std::string bad_token = R"({"ok":false,"error":"BAD_TOKEN"})";
    // Paths are matched exactly and with their letter case once the query is cut off: /ping?x=1 is
    // answered, /ping/ and /PING are not. A known path with another method gets the same 404 as an
    // unknown path, while OPTIONS gets 204 on any path. The header name may be in any case, but
    // the token must match in full, so one character less or more is a 401.
    const std::vector<Case> cases = {
        {request("GET", "/ping"), 200, R"({"ok":true,"app":"reading"})"},
        {request("GET", "/ping?x=1"), 200, R"({"ok":true,"app":"reading"})"},
        {request("GET", "/ping/"), 404, not_found},
        {request("GET", "/PING"), 404, not_found},
        {request("HEAD", "/ping"), 404, not_found},
        {request("BREW", "/ping"), 404, not_found},
        {request("PUT", "/import"), 404, not_found},
        {request("DELETE", "/ping"), 404, not_found},
        {request("GET", "/import"), 404, not_found},
        {request("POST", "/ping"), 404, not_found},
        {request("GET", "/mcp/call"), 404, not_found},
        {request("GET", "/youtube"), 404, not_found},
        {request("OPTIONS", "/anything"), 204, ""},
        {request("OPTIONS", "/import"), 204, ""},
        {request("GET", "/auth-check", {{"X-Import-Token", token}}), 200, R"({"ok":true})"},
        {request("GET", "/auth-check?t=1", {{"x-import-token", token}}), 200, R"({"ok":true})"},
        {request("GET", "/auth-check"), 401, bad_token},
        {request("GET", "/auth-check", {{"X-Import-Token", token.substr(1)}}), 401, bad_token},
        {request("GET", "/auth-check", {{"X-Import-Token", token + "0"}}), 401, bad_token},
        // The first header of the name counts.
        {request("GET", "/auth-check", {{"X-Import-Token", "x"}, {"X-Import-Token", token}}), 401, bad_token},
    };
    for (const auto& c : cases) {
        RawAnswer a = call(c.request);
        SCOPED_TRACE(c.request.substr(0, c.request.find('\r')));
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
        // Errors and the empty 204 are expected to carry the same headers as successes.
        EXPECT_EQ(without_framing(a), kJsonHeaders);
        EXPECT_EQ(a.header("Connection"), "close");
        EXPECT_TRUE(a.closed);
    }
}

TEST_F(ExtensionServerTest, ComparesTheStoredTokenWithItsLetterCase) {
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    std::filesystem::create_directories(tmp_ / "data");
    // The file has to be complete before start reads it. The unnamed stream closes at the end of
    // this statement, which writes it out. The trailing line feed is not part of the token, as the
    // comparison with server_->token() shows.
    std::ofstream(tmp_ / "data" / "extension_token.txt") << upper << "\n";
    start();
    EXPECT_EQ(server_->token(), upper);
    std::string lower = upper;
    // The cast is there because std::tolower is undefined for negative values, and char may be
    // signed.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(call(request("GET", "/auth-check", {{"X-Import-Token", lower}})).status, 401);
    EXPECT_EQ(call(request("GET", "/auth-check", {{"X-Import-Token", upper}})).status, 200);
}

TEST_F(ExtensionServerTest, ServesThePlayerPageOnlyForValidIds) {
    start();
    // The query is not part of the id, so autoplay=1 neither spoils the id nor reaches the
    // embedded address.
    RawAnswer page = call(request("GET", "/youtube/AbC-123_xyz?autoplay=1"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(
        without_framing(page),
        (Headers{{"Content-Type", "text/html; charset=utf-8"},
                 {"Referrer-Policy", "strict-origin-when-cross-origin"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'; frame-src https://www.youtube.com"}}));
    EXPECT_NE(page.body.find("src=\"https://www.youtube.com/embed/AbC-123_xyz\""), std::string::npos);
    // In order: no id, one that is too short, a further path segment, and a percent escape.
    // Decoding %7A would give z and make the last one the valid id AbC-123_xyz, so its 400 shows
    // that the path is taken as it was sent.
    for (std::string target :
         {"/youtube/", "/youtube/abc", "/youtube/AbC-123_xyz/x", "/youtube/AbC-123_xy%7A"}) {
        RawAnswer a = call(request("GET", target));
        EXPECT_EQ(a.status, 400) << target;
        EXPECT_EQ(a.body, "Invalid video id") << target;
        // Neither the player page nor this refusal carries the Access-Control headers of the JSON
        // answers.
        EXPECT_EQ(without_framing(a), (Headers{{"Content-Type", "text/plain; charset=UTF-8"}})) << target;
    }
}

TEST_F(ExtensionServerTest, RefusesMalformedHeadsAndKeepsServing) {
    start();
    struct Case {
        std::string request;
        int status;
    };
    // An unsupported HTTP version gets 505, while another protocol name is simply malformed and
    // gets 400. The header of 70 * 1024 = 71680 bytes is over the limit for a head, hence 431. The
    // last request has two contradictory lengths but no token, and its 401 shows that the token is
    // checked before the body's length is looked at.
    const std::vector<Case> cases = {
        {"GARBAGE\r\n\r\n", 400},
        {"GET /ping\r\n\r\n", 400},
        {"GET  /ping HTTP/1.1\r\n\r\n", 400},
        {"GET /ping HTTP/1.1 extra\r\n\r\n", 400},
        {"GET /ping HTTP/2.0\r\n\r\n", 505},
        {"GET /ping FTP/1.1\r\n\r\n", 400},
        {"G@T /ping HTTP/1.1\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nX-A: 1\r\n folded\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nBad Name: 1\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nX-A: a\rb\r\n\r\n", 400},
        {"GET /ping HTTP/1.1\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n", 431},
        {"POST /import HTTP/1.1\r\n" + host() + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello", 401},
    };
    for (const auto& c : cases) {
        RawAnswer a = call(c.request);
        EXPECT_EQ(a.status, c.status) << c.request.substr(0, 40);
        EXPECT_TRUE(a.closed);
    }
    // Bare line feeds and empty lines before the request line are accepted.
    EXPECT_EQ(call("\r\nGET /ping HTTP/1.0\n\n").status, 200);
    // None of the refused heads may have affected the server, so an ordinary request still gets
    // its answer.
    EXPECT_EQ(call(request("GET", "/ping")).status, 200);
}

TEST_F(ExtensionServerTest, AnswersOnlyTheFirstOfPipelinedRequests) {
    start();
    RawAnswer a = call(request("GET", "/ping") + request("GET", "/auth-check") + request("OPTIONS", "/x"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"ok":true,"app":"reading"})");
    // The search starts at 1 to pass over the status line at position 0. Any further match would
    // be a second answer, for instance the 401 that the /auth-check without a token would get.
    EXPECT_EQ(a.raw.find("HTTP/1.1", 1), std::string::npos) << a.raw;
    EXPECT_TRUE(a.closed);
    EXPECT_EQ(call(request("GET", "/ping")).status, 200);
}

// A page whose own host name has been pointed at 127.0.0.1 (DNS rebinding) reaches the
// server under that name. Only the server's own names with its port are answered; every
// other request is refused before any route or token check.
TEST_F(ExtensionServerTest, AnswersOnlyRequestsAddressedToItsOwnNames) {
    // The handler runs on the server's side while this thread waits for the answer, so the count
    // has to be atomic. Sharing it keeps it alive for as long as the handler exists.
    auto tool_calls = std::make_shared<std::atomic<int>>(0);
    Options options;
    options.tool_calls = [tool_calls](http::Request r, runtime::AppHandlePtr, std::string) {
        ++*tool_calls;
        respond(r, 200, R"({"ok":true})");
    };
    start(std::move(options));
    const std::string port = std::to_string(server_->port());
    // One above the server's port, except that 65535 has no successor and falls back to 1.
    const std::string other_port = std::to_string(server_->port() == 65535 ? 1 : server_->port() + 1);
    const std::string token = "X-Import-Token: " + server_->token() + "\r\n";
    const std::string page = payload("https://example.com/a", "<p>x</p>");
    struct Request {
        std::string raw;
        int status;  // when the host is one of the server's own
    };
    // Builds one request for each kind of route around the given Host lines, which may be none,
    // one or two. Where a token is needed the right one is sent, so the host is the only thing
    // left that can cause a refusal.
    auto requests = [&](const std::string& version, const std::string& host_lines) {
        auto with_body = [&](std::string_view target, const std::string& body) {
            return "POST " + std::string(target) + " " + version + "\r\n" + host_lines + token +
                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        return std::vector<Request>{
            {with_body("/import", page), 200},
            {with_body("/mcp/call", R"({"tool":"t"})"), 200},
            {"GET /auth-check " + version + "\r\n" + host_lines + token + "\r\n", 200},
            {"GET /ping " + version + "\r\n" + host_lines + "\r\n", 200},
            {"OPTIONS /import " + version + "\r\n" + host_lines + "\r\n", 204},
        };
    };
    struct Case {
        std::string version;
        std::string host_lines;
        int status;
    };
    // A single host that isn't the server's own gets 421, including the right name with a wrong or
    // absent port. HTTP/1.1 with no Host line, or with two, gets 400 even though the first of the
    // two is correct. HTTP/1.0 may leave Host out, but one that is sent still has to match.
    const std::vector<Case> refused = {
        {"HTTP/1.1", "Host: evil.example:" + port + "\r\n", 421},
        {"HTTP/1.1", "Host: evil.example\r\n", 421},
        {"HTTP/1.1", "Host: 127.0.0.1.evil.example:" + port + "\r\n", 421},
        {"HTTP/1.1", "Host: 127.0.0.1:" + other_port + "\r\n", 421},
        {"HTTP/1.1", "Host: localhost:" + other_port + "\r\n", 421},
        {"HTTP/1.1", "Host: 127.0.0.1\r\n", 421},
        {"HTTP/1.1", "Host: [::1]:" + port + "\r\n", 421},  // it does not listen there
        {"HTTP/1.1", "Host: \r\n", 421},
        {"HTTP/1.0", "Host: evil.example:" + port + "\r\n", 421},
        {"HTTP/1.1", "", 400},
        {"HTTP/1.1", "Host: 127.0.0.1:" + port + "\r\nHost: evil.example:" + port + "\r\n", 400},
    };
    for (const auto& c : refused) {
        for (const auto& r : requests(c.version, c.host_lines)) {
            SCOPED_TRACE(r.raw.substr(0, 80));
            RawAnswer a = call(r.raw);
            EXPECT_EQ(a.status, c.status);
            // The comparison is exact, so a refused request, the OPTIONS one included, gets no
            // Access-Control headers either.
            EXPECT_EQ(without_framing(a), (Headers{{"Content-Type", "text/plain; charset=utf-8"}}));
            EXPECT_TRUE(a.closed);
        }
    }
    // The refused requests included imports and tool calls with a valid token, yet none of them
    // had an effect.
    EXPECT_TRUE(imports().empty());
    EXPECT_EQ(*tool_calls, 0);

    // The status here is a filler. What counts is the one stored with each request, because the
    // routes answer differently once the host is accepted.
    const std::vector<Case> answered = {
        {"HTTP/1.1", "Host: 127.0.0.1:" + port + "\r\n", 0},
        {"HTTP/1.1", "Host: localhost:" + port + "\r\n", 0},
        {"HTTP/1.1", "host: LocalHost:" + port + "\r\n", 0},
        {"HTTP/1.0", "", 0},
    };
    for (const auto& c : answered) {
        for (const auto& r : requests(c.version, c.host_lines)) {
            SCOPED_TRACE(r.raw.substr(0, 80));
            EXPECT_EQ(call(r.raw).status, r.status);
        }
    }
    // Each of the four host forms sends one import and one tool call, so both counts equal the
    // number of cases.
    EXPECT_EQ(imports().size(), answered.size());
    EXPECT_EQ(*tool_calls, int(answered.size()));
}

// Every connection is served on its own: clients that came first and never finish their
// requests hold up nobody, and stopping the server ends them all. (Served one after
// another, the fast request would wait behind the first slow one for minutes.)
TEST_F(ExtensionServerTest, SlowClientsHoldUpNobodyElse) {
    // With 300s limits no slow client can time out during the test. The fast requests wait 60s at
    // most, so they can only succeed if they are served alongside the slow ones.
    http::Timeouts patient = short_timeouts();
    patient.head = patient.body_idle = patient.body_total = 300s;
    start({}, patient);
    std::vector<std::unique_ptr<fakes::RawConnection>> slow;
    for (int i = 0; i < 5; ++i) {
        slow.push_back(std::make_unique<fakes::RawConnection>(server_->port()));
        ASSERT_TRUE(slow.back()->connected());
    }
    // The first says nothing; the others stop inside the request line, the head and the
    // body; the last dribbles its head byte by byte.
    ASSERT_TRUE(slow[1]->send("GET /pi"));
    ASSERT_TRUE(slow[2]->send("GET /ping HTTP/1.1\r\n" + host()));
    ASSERT_TRUE(slow[3]->send("POST /import HTTP/1.1\r\n" + host() + "X-Import-Token: " + server_->token() +
                              "\r\nContent-Length: 1000\r\n\r\n{\"url\":"));
    ASSERT_TRUE(slow[4]->send("GET /ping HTTP/1.1\r\n" + host() + "X-A: "));
    // Sends on slow[4] until it is told to stop or the connection fails. It is declared after
    // slow, so on an early return from a failed assertion it is joined before the connections are
    // destroyed.
    std::jthread dribbler([&](std::stop_token dribbling) {
        while (!dribbling.stop_requested() && slow[4]->send("a")) std::this_thread::sleep_for(50ms);
    });

    RawAnswer fast = fakes::raw_exchange(server_->port(), request("GET", "/ping"), 60s);
    ASSERT_EQ(fast.status, 200);
    RawAnswer imported = fakes::raw_exchange(
        server_->port(), request("POST", "/import", token_header(), payload("u", "<p>x</p>")), 60s);
    EXPECT_EQ(imported.status, 200);
    EXPECT_EQ(imports().size(), 1u);
    // The slow ones are still waiting for their answers.
    for (auto& c : slow) EXPECT_FALSE(c->wait_readable(0ms));
    // The dribbler has to be finished before slow[4] is read to its end below, so that only one
    // thread uses that connection by then.
    dribbler.request_stop();
    dribbler.join();

    testing::internal::CaptureStderr();
    // Destroying the server must end the connections that are still in the middle of a request.
    // The loop below then sees each of them closed.
    server_.reset();
    static_cast<void>(testing::internal::GetCapturedStderr());
    for (auto& c : slow) EXPECT_TRUE(c->read_all().closed);
}

TEST_F(ExtensionServerTest, SlowClientsTimeOutWithoutHoldingTheServer) {
    start();
    // A head that never ends, and a connection that says nothing at all.
    fakes::RawConnection slow_head(server_->port()), silent(server_->port());
    ASSERT_TRUE(slow_head.send("GET /ping HTTP/1.1\r\n" + host() + "X-A: "));
    // Waits 3s for a limit of 1s. The head was begun but not completed, so the client gets a
    // proper 408 answer.
    RawAnswer timed_out = slow_head.read_all(3s);
    EXPECT_EQ(timed_out.status, 408);
    EXPECT_TRUE(timed_out.closed);
    // This connection never sent a byte, so there is no request to answer and it is closed without
    // one.
    RawAnswer nothing = silent.read_all(3s);
    EXPECT_TRUE(nothing.closed);
    EXPECT_EQ(nothing.raw, "");
    EXPECT_EQ(call(request("GET", "/ping")).status, 200);

    // A body that stops coming is a read failure.
    testing::internal::CaptureStderr();
    // The capture has to be running before the request goes out, because the server writes its
    // notice while it handles the body. It covers the whole process, so output from the server's
    // side is caught too.
    fakes::RawConnection slow_body(server_->port());
    ASSERT_TRUE(slow_body.send("POST /import HTTP/1.1\r\n" + host() + "X-Import-Token: " + server_->token() +
                               "\r\nContent-Length: 100\r\n\r\n{\"url\":"));
    RawAnswer stalled = slow_body.read_all(3s);
    std::string err = testing::internal::GetCapturedStderr();
    // Not 408: once the head is complete and the token accepted, a stall counts as a failure to
    // read the body.
    EXPECT_EQ(stalled.status, 400);
    EXPECT_EQ(stalled.body, R"({"ok":false,"error":"BAD_BODY"})");
    EXPECT_NE(err.find("[extension] 读取 body 失败: timed out reading the body"), std::string::npos) << err;
}

TEST_F(ExtensionServerTest, BodiesThatTrickleInRunIntoTheTotalLimit) {
    http::Timeouts timeouts = short_timeouts();
    // Longer than the 1s allowed for a pause, so the two limits can be told apart.
    timeouts.body_total = 1500ms;
    start({}, timeouts);
    fakes::RawConnection trickle(server_->port());
    ASSERT_TRUE(trickle.send("POST /import HTTP/1.1\r\n" + host() + "X-Import-Token: " + server_->token() +
                             "\r\nContent-Length: 100000\r\n\r\n"));
    auto t0 = std::chrono::steady_clock::now();
    // Each byte comes well within the pause allowed between two pieces, so only the total
    // limit can answer while the client is still sending.
    bool answered = false;
    // The wait for an answer also sets the pace: one byte about every 100ms, so the limit of
    // 1500ms falls after some 15 of the 100000 declared bytes. The answer is looked for first, so
    // nothing is sent once it has come. The 60s only keep a failing test from running on.
    while (!(answered = trickle.wait_readable(100ms)) && std::chrono::steady_clock::now() - t0 < 60s &&
           trickle.send("a")) {}
    EXPECT_TRUE(answered);
    RawAnswer a = trickle.read_all();
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, R"({"ok":false,"error":"BAD_BODY"})");
}

TEST_F(ExtensionServerTest, ImportsAValidPageAndSendsItToThePage) {
    start();
    RawAnswer a = import(payload(" https://example.com/a ", "<p>x</p>"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"ok":true})");
    EXPECT_EQ(without_framing(a), kJsonHeaders);
    // The keys are out of the record's order and one is unknown. The event still has the fixed
    // order and leaves the unknown key out.
    RawAnswer full =
        import(R"({"capturedAt":-5,"siteName":"S","title":"T","html":"h","url":"u","extra":[1]})");
    EXPECT_EQ(full.status, 200);
    auto events = imports();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, "");
    // Every key, in the record's order, absent ones as null, the text as sent.
    EXPECT_EQ(
        json::dump(events[0].payload),
        R"({"url":" https://example.com/a ","title":"","html":"<p>x</p>","siteName":null,"capturedAt":null})");
    EXPECT_EQ(json::dump(events[1].payload),
              R"({"url":"u","title":"T","html":"h","siteName":"S","capturedAt":-5})");
}

TEST_F(ExtensionServerTest, RefusesInvalidPayloadsWithTheirReasons) {
    start();
    struct Case {
        std::string body;
        int status;
        std::string reason;  // in the notice
    };
    const std::vector<Case> cases = {
        {payload("   ", "x"), 400, "payload 无效: 缺少 url"},
        {payload("https://example.com", R"( \n\u3000)"), 400, "payload 无效: 缺少 html"},
        {payload("https://www.youtube.com/watch?v=AbC-123_xyz", ""), 200, ""},
        {payload("https://youtube.com/watch?v=AbC-123_xy", ""), 400, "缺少 html"},
        {payload("https://youtu.be/AbC-123_xyz", ""), 200, ""},
        {"not json", 400, "payload 无效: JSON 不合法: "},
        {"[1]", 400, "JSON 不合法: invalid type: sequence, expected struct ImportPayload"},
        {R"({"html":"x"})", 400, "JSON 不合法: missing field `url`"},
        {R"({"url":"u"})", 400, "JSON 不合法: missing field `html`"},
        {R"({"url":"u","html":"x","url":"v"})", 400, "JSON 不合法: duplicate field `url`"},
        {R"({"url":"u","html":"x","title":null})", 400, "JSON 不合法: invalid type: null"},
        {R"({"url":5,"html":"x"})", 400, "JSON 不合法: invalid type: integer `5`"},
        {R"({"url":"u","html":"x","capturedAt":1.0})", 400, "JSON 不合法: invalid type: floating point"},
        {R"({"url":"u","html":"x","capturedAt":9223372036854775808})", 400, "JSON 不合法: invalid value"},
        {R"({"url":"u","html":"x","siteName":3})", 400, "JSON 不合法: invalid type: integer `3`"},
        {R"({"url":"u","html":"x","siteName":null,"capturedAt":null})", 200, ""},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        RawAnswer a = import(c.body);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(a.status, c.status) << c.body;
        if (c.status == 400) {
            // The client gets the same body for every bad payload. The reason goes to stderr only.
            EXPECT_EQ(a.body, R"({"ok":false,"error":"BAD_PAYLOAD"})");
            EXPECT_NE(err.find("[extension] payload 无效: "), std::string::npos) << err;
            EXPECT_NE(err.find(c.reason), std::string::npos) << c.body << "\n" << err;
        }
    }
    // The two video addresses with empty html and the payload with null fields are the three that
    // were accepted.
    EXPECT_EQ(imports().size(), 3u);
}

TEST_F(ExtensionServerTest, ChecksTheTokenBeforeTheBodyAndTheLengthBeforeReading) {
    start();
    // At 11,000,000 bytes this is longer than the 10485761 refused below, so a 401 rather than a
    // 413 shows that the token is checked first.
    std::string big(11 * 1000 * 1000, 'a');
    // Wrong or missing token with a large body that is really sent: 401, the body unread.
    EXPECT_EQ(call(request("POST", "/import", {{"X-Import-Token", "wrong"}}, big)).status, 401);
    EXPECT_EQ(call(request("POST", "/import", {}, big)).status, 401);
    // A declared length over the limit is refused without waiting for a byte of it (a wait
    // would end in the body's time-out and 400 instead).
    RawAnswer declared = call(
        request("POST", "/import", {{"X-Import-Token", server_->token()}, {"Content-Length", "10485761"}}));
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(declared.body, R"({"ok":false,"error":"TOO_LARGE"})");
    // This length doesn't fit in 64 bits. It has to count as too large and get 413, not as
    // malformed, which would give the 400 of a length like x.
    EXPECT_EQ(
        call(request("POST", "/import",
                     {{"X-Import-Token", server_->token()}, {"Content-Length", "99999999999999999999999"}}))
            .status,
        413);
    EXPECT_TRUE(imports().empty());
}

// Splits a body into chunks with hexadecimal sizes. Five bytes abcde in pieces of 3 give 3;ext=1,
// abc, 2;ext=1, de and the closing 0, each on its own line. The extensions and the trailer make
// the server skip both on each chunked upload. The piece must be above zero, or the loop would not
// advance.
std::string chunked(std::string_view body, std::size_t piece) {
    std::string out;
    char size[32];
    for (std::size_t i = 0; i < body.size(); i += piece) {
        std::string_view part = body.substr(i, piece);
        std::snprintf(size, sizeof size, "%zx;ext=1\r\n", part.size());
        out += size;
        out += part;
        out += "\r\n";
    }
    return out + "0\r\nX-Trailer: 1\r\n\r\n";
}

TEST_F(ExtensionServerTest, MeasuresBodiesAgainstTheLimitAfterCheckingTheirText) {
    start();
    std::string head = "POST /import HTTP/1.1\r\n" + host() + "X-Import-Token: " + server_->token() + "\r\n";
    // Fills the html so that the whole text has the given size. The fixed parts take 19 + 2 = 21
    // bytes, and a smaller size would wrap around in the unsigned subtraction.
    auto exactly = [](std::size_t size) {
        std::string prefix = R"({"url":"u","html":")", suffix = "\"}";
        return prefix + std::string(size - prefix.size() - suffix.size(), 'a') + suffix;
    };
    // Exactly the limit is accepted, by length and chunked; one byte more is refused.
    EXPECT_EQ(call(request("POST", "/import", token_header(), exactly(MAX_BODY_BYTES))).status, 200);
    // Chunk sizes, extensions and the trailer don't count towards the limit: this request is
    // longer than MAX_BODY_BYTES on the wire and is still accepted.
    EXPECT_EQ(
        call(head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(exactly(MAX_BODY_BYTES), 1 << 20)).status,
        200);
    RawAnswer over =
        call(head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(exactly(MAX_BODY_BYTES + 1), 70000));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body, R"({"ok":false,"error":"TOO_LARGE"})");
    // A cut after limit + 1 bytes that falls inside a character makes the text invalid.
    std::string cut(MAX_BODY_BYTES, 'a');
    // The body is now three bytes over the limit. Cut after limit + 1 bytes it ends in E4, the
    // first of the character's three bytes. The text check comes before the size check, so the
    // answer is 400 instead of the 413 above.
    cut += "\xE4\xB8\xAD";
    testing::internal::CaptureStderr();
    RawAnswer invalid = call(head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(cut, 1 << 20));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(invalid.status, 400);
    EXPECT_EQ(invalid.body, R"({"ok":false,"error":"BAD_BODY"})");
    EXPECT_NE(err.find("[extension] 读取 body 失败: stream did not contain valid UTF-8"), std::string::npos)
        << err;

    struct Case {
        std::string request;
        std::string notice;
    };
    // The token is valid in all of these, so each one gets as far as its body and fails there with
    // 400. The notice tells the causes apart. In the last case the chunk of 3 bytes ends after
    // abc, and XY stands where its line end belongs.
    const std::vector<Case> failures = {
        {head + "Content-Length: 4\r\n\r\n\xC0\xAF\x22\x22", "valid UTF-8"},  // overlong form
        {head + "Content-Length: 3\r\n\r\n\xED\xA0\x80", "valid UTF-8"},      // a surrogate
        {head + "Content-Length: 4\r\n\r\n\xF4\x90\x80\x80", "valid UTF-8"},  // above U+10FFFF
        {head + "Content-Length: 20\r\n\r\nshort", "timed out reading the body"},
        {head + "Content-Length: x\r\n\r\n", "invalid Content-Length"},
        {head + "Transfer-Encoding: gzip\r\n\r\n", "unsupported Transfer-Encoding: gzip"},
        {head + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", "both Content-Length"},
        {head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "invalid chunk size"},
        {head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcXY", "chunk not followed by a line end"},
    };
    for (const auto& c : failures) {
        testing::internal::CaptureStderr();
        RawAnswer a = fakes::raw_exchange(server_->port(), c.request);
        std::string e = testing::internal::GetCapturedStderr();
        EXPECT_EQ(a.status, 400) << c.notice;
        EXPECT_NE(e.find(c.notice), std::string::npos) << e;
    }
    // A client that gives up halfway.
    {
        fakes::RawConnection c(server_->port());
        testing::internal::CaptureStderr();
        c.send(head + "Content-Length: 20\r\n\r\nshort");
        // Ends only the sending side, so the answer can still be read. The server sees the end of
        // input after 5 of 20 bytes and reports a closed connection, where the case above with the
        // same bytes ran into the time-out.
        c.finish_sending();
        RawAnswer a = c.read_all();
        std::string e = testing::internal::GetCapturedStderr();
        EXPECT_EQ(a.status, 400);
        EXPECT_NE(e.find("connection closed before the body ended"), std::string::npos) << e;
    }
    // Without Content-Length or a transfer coding a request has no body.
    EXPECT_EQ(call(head + "\r\n").status, 400);
}

// curl waits for "100 Continue" before it sends a large body: it must come only after
// the token and the declared length have passed. curl is told to wait for it for longer
// than the test may run, so an upload that succeeds was let in by the server's own answer.
TEST_F(ExtensionServerTest, CurlUploadsWithExpectContinue) {
    start();
    fakes::TempDir dir;
    // The html alone has 3 << 20 = 3145728 bytes, enough for curl to ask with an Expect header
    // before it sends the body.
    std::string body = R"({"url":"https://example.com/big","html":")" + std::string(3 << 20, 'x') + "\"}";
    std::ofstream(dir / "body.json") << body;
    process::Options limit;
    // Far below the 600s that curl would wait for the server's go-ahead. Without one, curl is cut
    // off before it would start sending on its own.
    limit.time_limit = 120s;
    auto curl = [&](std::string token) {
        // The -w text adds a line feed and the status code after the body, so the output checked
        // below ends in 401 or 200. With -v the headers go to stderr, marked > when sent and <
        // when received.
        return process::run({"curl", "-sS", "-v", "--expect100-timeout", "600", "-o", "-", "-w",
                             "\n%{http_code}", "-H", "Content-Type: application/json", "-H",
                             "X-Import-Token: " + token, "--data-binary", "@" + (dir / "body.json").string(),
                             "http://127.0.0.1:" + std::to_string(server_->port()) + "/import"},
                            limit);
    };
    auto wrong = curl("nope");
    ASSERT_TRUE(wrong.ok());
    EXPECT_EQ(wrong->out, "{\"ok\":false,\"error\":\"BAD_TOKEN\"}\n401");
    EXPECT_NE(wrong->err.find("> Expect: 100-continue"), std::string::npos) << wrong->err;
    // The search minds letter case, so curl's own line with 100-continue doesn't match it.
    EXPECT_EQ(wrong->err.find("100 Continue"), std::string::npos) << wrong->err;
    auto right = curl(server_->token());
    ASSERT_TRUE(right.ok());
    EXPECT_EQ(right->out, "{\"ok\":true}\n200");
    EXPECT_NE(right->err.find("< HTTP/1.1 100 Continue"), std::string::npos) << right->err;
    ASSERT_EQ(imports().size(), 1u);
    EXPECT_EQ(imports()[0].payload["html"].get_ref<const std::string&>().size(), std::size_t(3 << 20));
}

TEST(ExtensionServer, AnswersAFailedEmissionWith500) {
    fakes::TempDir tmp;
    auto app = std::make_shared<fakes::FakeApp>(tmp.path());
    // Makes the app refuse the event. Token and payload are valid, so the emission is the only
    // step left that can fail.
    app->emit_error = "the window event loop is not running";
    auto server = start_server(app, on_ports({0}));
    ASSERT_NE(server, nullptr);
    testing::internal::CaptureStderr();
    RawAnswer a = fakes::raw_exchange(server->port(),
                                      http_request(server->port(), "POST", "/import",
                                                   {{"X-Import-Token", server->token()}}, payload("u", "h")));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.body, R"({"ok":false,"error":"EMIT_FAILED"})");
    EXPECT_NE(err.find("[extension] 事件派发失败: the window event loop is not running"), std::string::npos);
}

// Two sockets that hold ports.
struct TakenPorts {
    fakes::LoopbackListener first, second;
    // Has to stay below the listeners: members are initialised in the order they are declared, and
    // the ports are read from both. The ports stay taken for as long as the object lives.
    std::vector<std::uint16_t> ports{first.port(), second.port()};
};

// A port that was free a moment ago.
std::uint16_t free_port() { return fakes::LoopbackListener().port(); }

TEST(ExtensionServer, TakesTheFirstFreeCandidatePort) {
    fakes::TempDir tmp;
    auto app = std::make_shared<fakes::FakeApp>(tmp.path());
    TakenPorts taken;
    // Looked for while the other two are still held, so it can't be one of them.
    std::uint16_t third = free_port();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto server = start_server(app, on_ports({taken.ports[0], taken.ports[1], third}));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->port(), third);
    // Each port that fails leaves its own notice, with the system's reason in the middle. The
    // check stops short of the end of that reason and looks for the closing part separately.
    for (auto p : taken.ports)
        EXPECT_NE(err.find("[extension] 端口 " + std::to_string(p) + " 绑定失败（Address already in use"),
                  std::string::npos)
            << err;
    EXPECT_NE(err.find("），试下一个"), std::string::npos);
    // Compared in full, so a successful start prints this line to stdout and nothing else.
    EXPECT_EQ(out, "[extension] 插件导入通道已监听 127.0.0.1:" + std::to_string(third) + "\n");
    auto e = endpoint();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->port, third);
    EXPECT_EQ(e->token, server->token());
    EXPECT_EQ(fakes::raw_exchange(third, http_request(third, "GET", "/ping")).status, 200);
}

TEST(ExtensionServer, KeepsTheFirstServersEndpointWhileItRuns) {
    fakes::TempDir tmp;
    auto app = std::make_shared<fakes::FakeApp>(tmp.path());
    testing::internal::CaptureStdout();
    auto first = start_server(app, on_ports({0}));
    auto second = start_server(app, on_ports({0}));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The endpoint record is shared by the whole process. A second server neither replaces the
    // first one's entry nor clears it when it stops.
    EXPECT_EQ(endpoint()->port, first->port());
    second.reset();
    EXPECT_EQ(endpoint()->port, first->port());
    // A stopped server leaves no port behind that nothing listens on.
    first.reset();
    EXPECT_FALSE(endpoint().has_value());
}

TEST(ExtensionServer, RecordsNoEndpointWhenEveryPortIsTaken) {
    fakes::TempDir tmp;
    auto app = std::make_shared<fakes::FakeApp>(tmp.path());
    TakenPorts taken;
    testing::internal::CaptureStderr();
    // The listeners in taken are still open, so both candidates fail. The start then returns null
    // and leaves the endpoint unset. The notice lists the ports in the order they were given.
    auto server = start_server(app, on_ports(taken.ports));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(server, nullptr);
    EXPECT_FALSE(endpoint().has_value());
    EXPECT_NE(err.find("[extension] 候选端口 [" + std::to_string(taken.ports[0]) + ", " +
                       std::to_string(taken.ports[1]) + "] 全部不可用，插件导入通道未启动"),
              std::string::npos)
        << err;
}

TEST(ExtensionServer, ReportsATokenThatCannotBePrepared) {
    fakes::TempDir tmp;
    // A plain file with the folder's name makes creating the folder fail, and without it no token
    // can be stored.
    std::ofstream(tmp / "data") << "a file where the data folder belongs";
    auto app = std::make_shared<fakes::FakeApp>(tmp.path());
    testing::internal::CaptureStderr();
    auto server = start_server(app, on_ports({0}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(server, nullptr);
    EXPECT_FALSE(endpoint().has_value());
    // An rfind from position 0 that returns 0 means the output begins with this text. Port 0 could
    // have been bound, so the token alone is what prevents the start.
    EXPECT_EQ(err.rfind("[extension] token 准备失败，插件导入通道未启动: 建数据目录失败: ", 0), 0u) << err;
}

}  // namespace
}  // namespace vantle::extension_server
