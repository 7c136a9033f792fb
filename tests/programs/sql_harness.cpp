// The SQL and HTTP bridges, the encoding detector and the system's commands over JSON
// lines, for front-end tests that run against the real bridge. Usage: sql_harness ROOT
// (config, data and cache are ROOT/config, ROOT/data and ROOT/cache).
//
// In:  {"id":1,"cmd":"plugin:sql|load","args":{"db":"sqlite:ostrelume.db"}}
//      ("bytes":[...] instead of "args" for a bytes payload)
// Out: {"ready":true} once, then per call {"id":1,"ok":true,"value":...} (or "bytes":[...])
//      or {"id":1,"ok":false,"error":"..."}, in the order the answers come; events as
//      {"event":"name","target":"","payload":...}. Ends when stdin ends and every call answered.
// "harness|choose_knowledge_base" {"folder":...} stands in for the folder dialog's pick of
// the knowledge-base folder, which the page's fake dialog answers.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "../fakes/fake_app.hpp"
#include "app/dispatcher.hpp"
#include "bridges/access_list.hpp"
#include "bridges/bridges.hpp"
#include "db/registry.hpp"
#include "runtime/task_pool.hpp"

using namespace vantle;
using json::Json;

namespace {

std::mutex out_mu;

void write_line(const std::string& line) {
    std::lock_guard lock(out_mu);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string answer_line(const Json& id, IpcResult result) {
    std::string head = R"({"id":)" + json::dump(id);
    if (!result.ok())
        return head + R"(,"ok":false,"error":)" + json::dump(Json(result.error().message)) + "}";
    auto& value = result.value();
    if (auto* j = std::get_if<Json>(&value)) return head + R"(,"ok":true,"value":)" + json::dump(*j) + "}";
    if (auto* raw = std::get_if<RawJson>(&value)) {
        auto text = std::move(*raw).whole();
        if (!text.ok())
            return head + R"(,"ok":false,"error":)" + json::dump(Json(text.error().message)) + "}";
        return head + R"(,"ok":true,"value":)" + *text + "}";
    }
    return head + R"(,"ok":true,"bytes":)" + json::dump(Json(std::get<Bytes>(value))) + "}";
}

struct Outstanding {
    std::mutex mu;
    std::condition_variable cv;
    int count = 0;
    void add() {
        std::lock_guard lock(mu);
        ++count;
    }
    void done() {
        std::lock_guard lock(mu);
        if (--count == 0) cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return count == 0; });
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    auto app = std::make_shared<fakes::FakeApp>(argv[1]);
    app->on_emit = [](const fakes::FakeApp::Emitted& e) {
        write_line(R"({"event":)" + json::dump(Json(e.event)) + R"(,"target":)" + json::dump(Json(e.target)) +
                   R"(,"payload":)" + json::dump(e.payload) + "}");
    };
    auto registry = std::make_shared<db::Registry>();
    bridges::Bridge sql = bridges::sql_bridge(registry);
    std::map<std::string, const bridges::BridgeOp*> ops;
    for (const auto& op : sql.ops) ops["plugin:sql|" + op.name] = &op;
    // The HTTP bridge too, with the app's own grants, so the page's clients reach the fake
    // services on localhost the way they do in the app.
    bridges::Bridge http = bridges::http_bridge();
    for (const auto& op : http.ops) ops["plugin:http|" + op.name] = &op;
    // The file-system bridge's encoding detector, which needs no file scope.
    bridges::Bridge fs = bridges::fs_bridge(std::make_shared<bridges::ScopeStore>());
    for (const auto& op : fs.ops)
        if (op.name == "detect_encoding") ops["plugin:fs|" + op.name] = &op;
    auto access = bridges::build_access_list();
    if (!access.ok()) {
        std::fprintf(stderr, "[harness] %s\n", access.error().message.c_str());
        return 1;
    }

    Outstanding outstanding;
    write_line(R"({"ready":true})");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        auto request = json::parse(line);
        if (!request.ok() || !request->is_object() || !request->contains("cmd") ||
            !(*request)["cmd"].is_string()) {
            std::fprintf(stderr, "[harness] bad request: %s\n", line.c_str());
            continue;
        }
        Json id = request->value("id", Json());
        std::string cmd = (*request)["cmd"].get<std::string>();
        CallPayload payload = request->contains("bytes")
                                  ? CallPayload((*request)["bytes"].get<Bytes>())
                                  : CallPayload(request->value("args", Json::object()));
        outstanding.add();
        Reply reply = [id, &outstanding](IpcResult r) {
            write_line(answer_line(id, std::move(r)));
            outstanding.done();
        };
        if (cmd == "harness|choose_knowledge_base") {
            const Json* args = std::get_if<Json>(&payload);
            if (args == nullptr || !args->contains("folder") || !(*args)["folder"].is_string()) {
                reply(make_error("expected {folder}"));
                continue;
            }
            app->choose_knowledge_base((*args)["folder"].get<std::string>());
            reply(null_result());
        } else if (auto op = ops.find(cmd); op != ops.end()) {
            bridges::CallerOrigin origin{true, ""};
            auto decision = access->check("main", origin, cmd);
            bridges::BridgeCall call{"main", origin, decision.scope, std::move(payload), app, &*access, {}};
            const bridges::BridgeOp* bop = op->second;
            // A request waiting for its answer must not hold up the calls behind it.
            if (bop->thread == bridges::OpThread::Blocking)
                runtime::blocking().spawn(
                    [bop, call = std::move(call), reply]() mutable { bop->run(std::move(call), reply); });
            else bop->run(std::move(call), reply);
        } else if (!app::dispatch_command(cmd, std::move(payload), app::CommandContext{app, registry},
                                          reply)) {
            reply(make_error("Command " + cmd + " not found"));
        }
    }
    outstanding.wait();
    std::fflush(nullptr);
    std::_Exit(0);
}
