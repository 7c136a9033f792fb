// The tool-call bridge: one POST /mcp/call becomes the event "mcp-tool-call" for the page,
// waits parked under its id until the page answers with mcp_tool_result, and turns that
// answer, or its absence, into the HTTP answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "extension_server/http.hpp"
#include "runtime/app_handle.hpp"
#include "support/json.hpp"

namespace vantle::mcp_endpoint {

struct ToolReply {
    bool ok = false;
    std::optional<json::Json> result;
    std::optional<std::string> error;
};

// How long a call waits for the page.
struct CallTimeouts {
    std::chrono::milliseconds regular{std::chrono::seconds(120)};
    std::chrono::milliseconds import_article{std::chrono::seconds(300)};
};

// Takes the next id, parks a reply channel under it and returns its receiving end.
std::pair<std::uint64_t, std::future<ToolReply>> register_pending();

// Removes the id's channel and returns its sending end, if it was still parked.
std::optional<std::promise<ToolReply>> take_pending(std::uint64_t id);

// {"error": message, "ok": false}.
std::string error_body(std::string_view message);

// {"ok": true, "result": …} or {"error": …, "ok": false}; keys sorted at every depth.
std::string reply_body(const ToolReply& reply);

// Answers one POST /mcp/call on the calling thread; gives up without an answer when the
// server stops.
void run_call(extension_server::http::Request request, const runtime::AppHandlePtr& app,
              std::string_view token, CallTimeouts timeouts = {});

// The server's tool-call handler, run on the call's connection thread.
void handle_call(extension_server::http::Request request, runtime::AppHandlePtr app, std::string token);

// The page's answer to call id: wakes the waiting call, or notes that none waits.
void deliver_reply(std::uint64_t id, ToolReply reply);

}  // namespace vantle::mcp_endpoint
