/*
 * Holds an HTTP tool call open while the page works out its answer. run_call checks the token and
 * the body, parks a promise in a process-wide map, emits the event and waits on the matching
 * future. deliver_reply takes the promise out by id and fulfils it, which wakes the waiting
 * thread. The map is the state the two sides share, and taking an entry also removes it, so only
 * one of reply, time-out and server stop gets to settle a call.
 */
#include "mcp_endpoint/mcp_endpoint.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <stop_token>

#include "extension_server/server.hpp"
#include "support/notice.hpp"
#include "support/utf8.hpp"

namespace vantle::mcp_endpoint {

using json::Json;
using support::notice;

namespace {

// Atomic, so connection threads can draw ids without the map's lock; the first call gets id 1.
std::atomic<std::uint64_t> NEXT_ID{1};

// mu guards calls. An entry stays from register_pending until the first take_pending for its id.
struct Pending {
    std::mutex mu;
    std::map<std::uint64_t, std::promise<ToolReply>> calls;
};

// Lives as long as the process: calls still waiting at exit may touch it.
Pending& pending() {
    static Pending* p = new Pending();
    return *p;
}

struct ToolCall {
    std::string tool;
    Json args;
};

// The call's tool and arguments, or the reason it is refused.
Result<ToolCall> read_tool_call(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed.ok()) return make_error("JSON 不合法: " + parsed.error().message);
    const Json& v = *parsed;
    ToolCall call;
    if (v.is_object()) {
        auto tool = v.find("tool");
        if (tool != v.end() && tool->is_string())
            call.tool = std::string(utf8::trim(tool->get_ref<const std::string&>()));
    }
    // Also catches a body that is not an object: [1] and {"tool": "  "} both leave the name empty.
    // Past this line v is known to be an object.
    if (call.tool.empty()) return make_error("缺少 tool");
    auto args = v.find("args");
    // Missing and null args both become {}, so the event carries an object in every accepted call.
    if (args == v.end() || args->is_null()) call.args = Json::object();
    else if (args->is_object()) call.args = *args;
    else return make_error("args 必须是 JSON 对象");
    return call;
}

}  // namespace

std::pair<std::uint64_t, std::future<ToolReply>> register_pending() {
    std::uint64_t id = NEXT_ID.fetch_add(1);
    std::promise<ToolReply> channel;
    // The future has to be fetched before the promise is moved into the map.
    auto receiver = channel.get_future();
    auto& p = pending();
    std::lock_guard lock(p.mu);
    p.calls.insert_or_assign(id, std::move(channel));
    return {id, std::move(receiver)};
}

// Find, move and erase happen under one lock, so of two threads racing for an id one gets the
// channel and the other nullopt. Dropping the returned promise without a value breaks it, which
// ends the wait in run_call.
std::optional<std::promise<ToolReply>> take_pending(std::uint64_t id) {
    auto& p = pending();
    std::lock_guard lock(p.mu);
    auto it = p.calls.find(id);
    if (it == p.calls.end()) return std::nullopt;
    std::promise<ToolReply> channel = std::move(it->second);
    p.calls.erase(it);
    return channel;
}

std::string error_body(std::string_view message) {
    Json body = Json::object();
    body["error"] = std::string(message);
    body["ok"] = false;
    return json::dump_sorted(body);
}

std::string reply_body(const ToolReply& reply) {
    // A failed reply without a text gets the default message; below, a successful one without a
    // result sends null, so the key is still there.
    if (!reply.ok) return error_body(reply.error.value_or("工具执行失败"));
    Json body = Json::object();
    body["ok"] = true;
    body["result"] = reply.result.value_or(Json(nullptr));
    return json::dump_sorted(body);
}

// Statuses 401, 400 and 500 mean the call failed before the wait began. The page's own answer and
// a time-out both go out as 200, and the body's ok field tells success from failure.
void run_call(extension_server::http::Request request, const runtime::AppHandlePtr& app,
              std::string_view token, CallTimeouts timeouts) {
    using extension_server::respond;
    if (!extension_server::authorised(request, token))
        return respond(request, 401, extension_server::kBadToken);
    auto text = extension_server::read_request_body(request, "[mcp]");
    if (!text) return;
    auto call = read_tool_call(*text);
    // Frees the body before the long wait; call owns copies of the tool name and arguments, so
    // nothing points into the text.
    text.reset();
    if (!call.ok()) {
        notice("[mcp] 请求无效: " + call.error().message);
        return respond(request, 400, error_body(call.error().message));
    }
    // Parked before the event leaves, so an answer that comes back at once finds it.
    auto [id, receiver] = register_pending();
    // A server that stops closes the channel, so no call outlives it.
    std::stop_callback on_stop(request.conn.stop_token(), [id = id] { static_cast<void>(take_pending(id)); });
    Json event = Json::object();
    event["id"] = id;
    event["tool"] = call->tool;
    event["args"] = std::move(call->args);
    auto emitted = app->emit_all("mcp-tool-call", event);
    if (!emitted.ok()) {
        // Nobody will answer this id, so the entry would otherwise stay in the map.
        static_cast<void>(take_pending(id));
        notice("[mcp] 事件派发失败: " + emitted.error().message);
        return respond(request, 500, extension_server::kEmitFailed);
    }
    auto wait = call->tool == "import_article" ? timeouts.import_article : timeouts.regular;
    std::optional<ToolReply> reply;
    // A destroyed promise also makes the future ready; get then throws instead of returning a
    // reply.
    if (receiver.wait_for(wait) == std::future_status::ready) {
        try {
            reply = receiver.get();
        } catch (const std::future_error&) {
            // The channel closed without a reply: the same as no answer.
        }
    }
    // Looked at only when there is no reply, so an answer that arrived before the stop still goes
    // on to be sent.
    if (!reply && request.conn.stop_token().stop_requested()) return;
    if (!reply) {
        // Whoever takes the entry first decides; a reply that wins by a hair is dropped.
        static_cast<void>(take_pending(id));
        notice("[mcp] 工具「" + call->tool + "」等待前端回执超时（id=" + std::to_string(id) + "）");
        return respond(request, 200, error_body("timeout"));
    }
    respond(request, 200, reply_body(*reply));
}

void handle_call(extension_server::http::Request request, runtime::AppHandlePtr app, std::string token) {
    run_call(std::move(request), app, token);
}

void deliver_reply(std::uint64_t id, ToolReply reply) {
    if (auto channel = take_pending(id)) {
        // The map's lock is already released here, and the promise was taken by this thread alone,
        // so its value is set once.
        channel->set_value(std::move(reply));
        return;
    }
    notice("[mcp] 回执无人接收（请求已超时或已应答）: id=" + std::to_string(id));
}

}  // namespace vantle::mcp_endpoint
