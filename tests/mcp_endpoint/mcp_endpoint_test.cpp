/*
 * Drives POST /mcp/call end to end: a raw HTTP client posts a tool call to a running extension
 * server, the endpoint emits an "mcp-tool-call" event through a fake app, and a hook on that app
 * plays the page by running the mcp_tool_result command. The id in the event ties the reply to the
 * waiting request. Ids come from a counter that outlives a single server, so tests compare them
 * with each other and not with fixed numbers. Tests that want replies set answer_ before start(),
 * because server threads read it without a lock.
 */
#include "mcp_endpoint/mcp_endpoint.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "app/dispatcher.hpp"
#include "extension_server/server.hpp"
#include "fakes/fake_app.hpp"
#include "fakes/raw_http.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::mcp_endpoint {
namespace {

using namespace std::chrono_literals;
using fakes::http_request;
using fakes::RawAnswer;
using json::Json;

// Counts the entries of /proc/self/task, where Linux keeps one directory per thread of the
// process; the dot entries are skipped. The result is 0 when the directory cannot be opened.
std::size_t thread_count() {
    std::size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// A page that answers each tool call through the command, as the page's bridge does.
class ToolCallTest : public ::testing::Test {
protected:
    // The first limit applies to ordinary tools, the second to import_article. Both are short by
    // default so that an unanswered call ends soon.
    void start(CallTimeouts timeouts = {200ms, 600ms}) {
        app_ = std::make_shared<fakes::FakeApp>(tmp_.path());
        // The reply runs on a thread of its own, so the hook returns without waiting for the
        // command. The id and the reply are copied into that thread, because the event is only
        // borrowed for the duration of the hook.
        app_->on_emit = [this](const fakes::FakeApp::Emitted& e) {
            if (e.event != "mcp-tool-call" || !answer_) return;
            // Called before replies_mu_ is taken, so calls that arrive together can run answer_ at
            // the same time. A test whose answer_ changes shared state needs its own mutex or
            // atomic.
            auto reply = answer_(e.payload);
            std::lock_guard lock(replies_mu_);
            if (reply)
                replies_.push_back(std::thread(
                    [this, id = e.payload["id"], r = *reply] { static_cast<void>(send_result(id, r)); }));
        };
        extension_server::Options options;
        // Port 0 lets the system pick a free port; requests must therefore ask server_->port() for
        // the real one.
        options.ports = {0};
        // The limits are captured by value because the handler is used long after start() has
        // returned.
        options.tool_calls = [timeouts](extension_server::http::Request r, runtime::AppHandlePtr app,
                                        std::string token) { run_call(std::move(r), app, token, timeouts); };
        server_ = extension_server::start_server(app_, std::move(options));
        ASSERT_NE(server_, nullptr);
    }
    void TearDown() override {
        // Reply threads use the fixture, so they must finish before its members go, and destroying
        // a joinable std::thread would terminate the process. Joining under the lock cannot block
        // on itself, since the thread body in start() does not take replies_mu_.
        std::lock_guard lock(replies_mu_);
        for (auto& t : replies_) t.join();
    }

    // The page's answer as the command receives it: {id, ok, result, error}.
    IpcResult send_result(const Json& id, Json args) {
        args["id"] = id;
        // Going through the lookup by name and the dispatcher covers the command's registration
        // and its argument handling, not just the delivery of a reply.
        const app::CommandSpec* spec = app::find_command("mcp_tool_result");
        return app::run_command(*spec, CallPayload{std::move(args)}, {app_, nullptr});
    }

    // An empty token stands for the server's own one, so a request without a token has to be built
    // by hand. The limit bounds the client's wait and must exceed the server's limit for the tool
    // if the answer matters.
    RawAnswer post(std::string_view body, std::string token = "",
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (token.empty()) token = server_->token();
        return fakes::raw_exchange(
            server_->port(),
            http_request(server_->port(), "POST", "/mcp/call", {{"X-Import-Token", token}}, body), limit);
    }

    // Payloads of the tool call events in the order they were emitted; other events of the app are
    // left out.
    std::vector<Json> calls() {
        std::vector<Json> out;
        for (auto& e : app_->emitted())
            if (e.event == "mcp-tool-call") out.push_back(e.payload);
        return out;
    }

    // Members are destroyed in reverse order: the server goes before the fixture's hold on the
    // app, and the directory both depend on goes last.
    fakes::TempDir tmp_;
    std::shared_ptr<fakes::FakeApp> app_;
    std::unique_ptr<extension_server::Server> server_;
    // Given the event payload, the command arguments to answer with (none: no answer).
    std::function<std::optional<Json>(const Json&)> answer_;
    // Guards replies_, to which several call threads may append at once.
    std::mutex replies_mu_;
    std::vector<std::thread> replies_;
};

TEST_F(ToolCallTest, CarriesACallToThePageAndItsAnswerBack) {
    answer_ = [](const Json&) {
        Json result = Json::object();
        result["title"] = "t";
        result["book_id"] = "b";
        result["nested"] = Json::parse(R"({"z":1,"a":[{"y":2,"b":3}]})");
        return Json{{"ok", true}, {"result", result}};
    };
    start();
    // One request covers three rules: blanks around the tool name are trimmed, an unknown key is
    // ignored, and missing args reach the page as {}.
    RawAnswer a = post(R"({"tool":"  browse_library ","extra":1})");
    EXPECT_EQ(a.status, 200);
    // Keys sorted at every depth.
    EXPECT_EQ(a.body,
              R"({"ok":true,"result":{"book_id":"b","nested":{"a":[{"b":3,"y":2}],"z":1},"title":"t"}})");
    EXPECT_EQ(a.header("Access-Control-Allow-Origin"), "*");
    auto events = calls();
    ASSERT_EQ(events.size(), 1u);
    // The id depends on the calls made before, so it is spliced into the expected text. The event
    // keeps the order id, tool, args, unlike the response body with its sorted keys.
    std::string id = json::dump(events[0]["id"]);
    EXPECT_EQ(json::dump(events[0]), R"({"id":)" + id + R"(,"tool":"browse_library","args":{}})");
}

TEST_F(ToolCallTest, TurnsEachKindOfReplyIntoItsBody) {
    // Each entry matches the expected body at the same index. A null error becomes the default
    // message while an empty one stays empty, a failed reply drops its result (the 5 is gone), and
    // a success without a result reports null.
    std::vector<Json> replies = {
        Json{{"ok", false}, {"error", nullptr}},
        Json{{"ok", false}, {"error", ""}},
        Json{{"ok", false}, {"error", "书不存在"}, {"result", 5}},
        Json{{"ok", true}, {"result", nullptr}},
        Json{{"ok", true}},
        Json{{"ok", true}, {"result", Json::array({3, "x"})}},
    };
    // The posts run one after another, but the hook that advances the index does not run on the
    // test's thread.
    std::atomic<std::size_t> next{0};
    answer_ = [&](const Json&) { return replies[next++]; };
    start();
    const std::vector<std::string> expected = {
        R"({"error":"工具执行失败","ok":false})", R"({"error":"","ok":false})",
        R"({"error":"书不存在","ok":false})",     R"({"ok":true,"result":null})",
        R"({"ok":true,"result":null})",           R"({"ok":true,"result":[3,"x"]})",
    };
    for (const auto& body : expected) {
        RawAnswer a = post(R"({"tool":"t","args":{"k":"v"}})");
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, body);
    }
}

TEST_F(ToolCallTest, RefusesCallsWithoutAToolOrWithBadArguments) {
    start();
    struct Case {
        std::string body;
        int status;
        // Compared as a prefix, because the answer to malformed JSON goes on with the parser's own
        // message.
        std::string answer;
    };
    const std::vector<Case> cases = {
        {R"([1,2])", 400, R"({"error":"缺少 tool","ok":false})"},
        {R"({"tool":"   "})", 400, R"({"error":"缺少 tool","ok":false})"},
        {R"({"tool":5})", 400, R"({"error":"缺少 tool","ok":false})"},
        {R"({"args":{}})", 400, R"({"error":"缺少 tool","ok":false})"},
        {R"({"tool":"t","args":[]})", 400, R"({"error":"args 必须是 JSON 对象","ok":false})"},
        {R"({"tool":"t","args":"x"})", 400, R"({"error":"args 必须是 JSON 对象","ok":false})"},
        {R"({"tool":)", 400, R"({"error":"JSON 不合法: )"},
    };
    for (const auto& c : cases) {
        // Captured anew for each case, so a notice left by an earlier case cannot satisfy the
        // check for this one.
        testing::internal::CaptureStderr();
        RawAnswer a = post(c.body);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(a.status, c.status) << c.body;
        EXPECT_EQ(a.body.substr(0, c.answer.size()), c.answer) << c.body;
        EXPECT_NE(err.find("[mcp] 请求无效: "), std::string::npos) << err;
    }
    // Checked before the body, and the body with the server's own limit and notice.
    EXPECT_EQ(post(R"({"tool":"t"})", "wrong").body, R"({"ok":false,"error":"BAD_TOKEN"})");
    EXPECT_EQ(
        fakes::raw_exchange(server_->port(), http_request(server_->port(), "POST", "/mcp/call", {}, "{}"))
            .status,
        401);
    testing::internal::CaptureStderr();
    // The byte 0xFF cannot occur in UTF-8, so this body is refused while being read, with a
    // different answer and notice than malformed JSON gets.
    RawAnswer invalid = post("{\"tool\":\"\xFF\"}");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(invalid.body, R"({"ok":false,"error":"BAD_BODY"})");
    EXPECT_NE(err.find("[mcp] 读取 body 失败: "), std::string::npos);
    // 10485761 is 10 × 1024 × 1024 + 1. No body is passed along, so the 413 has to come from the
    // declared length alone.
    RawAnswer large = fakes::raw_exchange(server_->port(), http_request(server_->port(), "POST", "/mcp/call",
                                                                        {{"X-Import-Token", server_->token()},
                                                                         {"Content-Length", "10485761"}}));
    EXPECT_EQ(large.status, 413);
    // None of the refused requests got as far as an event for the page.
    EXPECT_TRUE(calls().empty());
}

TEST_F(ToolCallTest, PassesNullOrMissingArgsAsAnEmptyObject) {
    answer_ = [](const Json&) { return Json{{"ok", true}}; };
    start();
    post(R"({"tool":"a","args":null})");
    post(R"({"tool":"b"})");
    post(R"({"tool":"c","args":{"x":[1]}})");
    // Each post returns only after its answer, so the events stand in the order a, b, c.
    auto events = calls();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(json::dump(events[0]["args"]), "{}");
    EXPECT_EQ(json::dump(events[1]["args"]), "{}");
    EXPECT_EQ(json::dump(events[2]["args"]), R"({"x":[1]})");
}

// The article import waits longer than the other tools: one started first is still waiting
// when a later call of another tool has run into its limit.
TEST_F(ToolCallTest, ACallNobodyAnswersTimesOutAndALateReplyOnlyLeavesANotice) {
    // The import gets 5 s and the other tool 300 ms. When the second call gives up, the import
    // still has most of its time left.
    start({300ms, 5s});
    testing::internal::CaptureStderr();
    std::atomic<bool> import_answered{false};
    RawAnswer imported;
    // The import runs on its own thread, and the loop below waits for its event. This makes it
    // events[0] and gives it the lower id.
    std::thread importer([&] {
        imported = post(R"({"tool":"import_article"})");
        import_answered = true;
    });
    while (calls().empty()) std::this_thread::sleep_for(1ms);
    RawAnswer a = post(R"({"tool":"browse_library"})");
    EXPECT_FALSE(import_answered.load());
    importer.join();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, R"({"error":"timeout","ok":false})");
    EXPECT_EQ(imported.body, R"({"error":"timeout","ok":false})");
    auto events = calls();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["tool"].get<std::string>(), "import_article");
    std::string first = json::dump(events[0]["id"]), second = json::dump(events[1]["id"]);
    EXPECT_EQ(events[1]["id"].get<std::uint64_t>(), events[0]["id"].get<std::uint64_t>() + 1);
    // The command succeeds with null although nobody waits any more; the notice on stderr is the
    // only trace of the late reply.
    auto late = send_result(events[1]["id"], Json{{"ok", true}});
    ASSERT_TRUE(late.ok());
    EXPECT_TRUE(std::get<Json>(late.value()).is_null());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[mcp] 工具「browse_library」等待前端回执超时（id=" + second + "）"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[mcp] 工具「import_article」等待前端回执超时（id=" + first + "）"), std::string::npos)
        << err;
    EXPECT_NE(err.find("[mcp] 回执无人接收（请求已超时或已应答）: id=" + second), std::string::npos) << err;
}

TEST_F(ToolCallTest, AReplyIsDeliveredOnceAndRepeatsAreNoted) {
    start();
    // Works on the pending calls directly, without an HTTP request, so the order of deliveries is
    // fully under the test's control.
    auto [id, receiver] = register_pending();
    testing::internal::CaptureStderr();
    // The first delivery takes the entry out, so the second finds no receiver, just like the id
    // 1000 higher that was not handed out.
    deliver_reply(id, {true, Json("first"), std::nullopt});
    deliver_reply(id, {true, Json("second"), std::nullopt});
    deliver_reply(id + 1000, {true, std::nullopt, std::nullopt});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(receiver.get().result, Json("first"));
    // The newline ends the match at the full id. Without it, id=1 would also be found in the
    // notice for id=1001.
    EXPECT_NE(err.find("回执无人接收（请求已超时或已应答）: id=" + std::to_string(id) + "\n"),
              std::string::npos);
    EXPECT_NE(err.find("id=" + std::to_string(id + 1000)), std::string::npos);
    EXPECT_FALSE(take_pending(id).has_value());
}

class FailingEmitApp : public fakes::FakeApp {
public:
    using FakeApp::FakeApp;
    Result<std::size_t> emit_all(std::string_view, const json::Json&) override {
        return make_error("no loop");
    }
};

TEST(ToolCalls, AFailedEmissionAnswers500AndLeavesNothingParked) {
    fakes::TempDir tmp;
    auto app = std::make_shared<fakes::FakeApp>(tmp.path());
    // Makes the fake app's emission fail with this text, which must then show up in the notice but
    // not in the response.
    app->emit_error = "no loop";
    extension_server::Options options;
    options.ports = {0};
    options.tool_calls = handle_call;
    auto server = extension_server::start_server(app, std::move(options));
    ASSERT_NE(server, nullptr);
    testing::internal::CaptureStderr();
    RawAnswer a = fakes::raw_exchange(server->port(),
                                      http_request(server->port(), "POST", "/mcp/call",
                                                   {{"X-Import-Token", server->token()}}, R"({"tool":"t"})"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.body, R"({"ok":false,"error":"EMIT_FAILED"})");
    EXPECT_NE(err.find("[mcp] 事件派发失败: no loop"), std::string::npos);
    // A fresh id gives the upper bound of those handed out so far. If it is 4, then 1, 2 and 3 are
    // checked, among them the one of the failed call.
    auto [next, unused] = register_pending();
    for (std::uint64_t id = 1; id < next; ++id) EXPECT_FALSE(take_pending(id).has_value());
}

// Many calls wait at once, each on its own thread; the page answers them in reverse order
// once all are there, and the server keeps answering other requests meanwhile.
TEST_F(ToolCallTest, AHundredConcurrentCallsAreAnsweredIndependently) {
    constexpr std::size_t kCalls = 100;
    std::mutex mu;
    std::condition_variable all_there;
    std::vector<Json> waiting;
    // Only collects the events and gives no reply; the test answers them itself further down.
    answer_ = [&](const Json& e) -> std::optional<Json> {
        std::lock_guard lock(mu);
        waiting.push_back(e);
        all_there.notify_all();
        return std::nullopt;
    };
    start({20s, 20s});
    // Taken after start(), so the server's own threads belong to the baseline and only those of
    // clients and calls come on top.
    std::size_t threads_before = thread_count();
    // Sized in advance, so each client writes its own element and no lock is needed.
    std::vector<RawAnswer> answers(kCalls);
    std::vector<std::thread> clients;
    // A client reads for longer than the server waits for the page, so on a slow machine the
    // first calls are not given up while the last are still arriving.
    for (std::size_t i = 0; i < kCalls; ++i)
        clients.emplace_back([&, i] {
            answers[i] = post(R"({"tool":"echo","args":{"n":)" + std::to_string(i) + "}}", "", 60s);
        });
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(all_there.wait_for(lock, 20s, [&] { return waiting.size() == kCalls; }));
    }
    EXPECT_EQ(fakes::raw_exchange(server_->port(), http_request(server_->port(), "GET", "/ping")).status,
              200);
    std::set<std::uint64_t> ids;
    // No further events come once all calls are in, so the list is read without the lock. Every
    // reply echoes its own args, which would expose an answer handed to the wrong caller.
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
        ids.insert((*it)["id"].get<std::uint64_t>());
        ASSERT_TRUE(send_result((*it)["id"], Json{{"ok", true}, {"result", (*it)["args"]}}).ok());
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(ids.size(), kCalls);
    // With 100 distinct ids, a span of 99 means there are no gaps: 5 to 104, for example, gives
    // 104 - 5 = 99.
    EXPECT_EQ(*ids.rbegin() - *ids.begin(), kCalls - 1);
    for (std::size_t i = 0; i < kCalls; ++i)
        EXPECT_EQ(answers[i].body, R"({"ok":true,"result":{"n":)" + std::to_string(i) + "}}");
    // The per-call threads end with their calls.
    for (int i = 0; i < 100 && thread_count() > threads_before; ++i) std::this_thread::sleep_for(20ms);
    // A call's thread may still be finishing when its client has the answer, hence the loop above,
    // which polls for up to 100 × 20 ms = 2 s.
    EXPECT_LE(thread_count(), threads_before);
}

// Stopping the server ends a call that waits for the page: its thread is joined at once,
// the caller's connection is closed unanswered and nothing stays parked.
TEST_F(ToolCallTest, StoppingTheServerEndsAWaitingCall) {
    std::mutex mu;
    std::condition_variable emitted;
    std::optional<std::uint64_t> id;
    answer_ = [&](const Json& e) -> std::optional<Json> {
        std::lock_guard lock(mu);
        id = e["id"].get<std::uint64_t>();
        emitted.notify_all();
        return std::nullopt;
    };
    // With 250 s to wait for the page, the call cannot time out by itself during the test.
    start({250s, 250s});
    testing::internal::CaptureStderr();
    RawAnswer answer;
    std::thread client([&] { answer = post(R"({"tool":"browse_library"})"); });
    {
        // The server may only be stopped once the event is out; before that, there might be no
        // waiting call to end.
        std::unique_lock lock(mu);
        ASSERT_TRUE(emitted.wait_for(lock, 60s, [&] { return id.has_value(); }));
    }
    server_.reset();
    client.join();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.raw, "");
    // The wait has to end because of the stop, so the timeout notice must be absent.
    EXPECT_EQ(err.find("等待前端回执超时"), std::string::npos) << err;
    EXPECT_FALSE(take_pending(*id).has_value());
}

TEST(ToolCallBodies, AreCompactWithSortedKeys) {
    EXPECT_EQ(error_body("timeout"), R"({"error":"timeout","ok":false})");
    ToolReply reply{true, Json::parse(R"({"b":{"d":1,"c":2},"a":"\u00e9"})"), std::nullopt};
    EXPECT_EQ(reply_body(reply), "{\"ok\":true,\"result\":{\"a\":\"\xC3\xA9\",\"b\":{\"c\":2,\"d\":1}}}");
}

}  // namespace
}  // namespace vantle::mcp_endpoint
