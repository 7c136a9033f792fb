// The loopback server through which the browser extension and outside tools reach the app:
// a blocking HTTP/1.1 server on 127.0.0.1 that serves each connection on a thread of its
// own, so a slow client or a tool call waiting for the page holds up nobody else.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extension_server/http.hpp"
#include "runtime/app_handle.hpp"

namespace vantle::extension_server {

// The record of the running server: the first one started, while it runs.
struct ExtensionEndpoint {
    std::string token;  // 64 hex digits
    std::uint16_t port = 0;
};

inline constexpr std::array<std::uint16_t, 5> CANDIDATE_PORTS{17872, 17873, 17874, 17875, 17876};
inline constexpr std::size_t MAX_BODY_BYTES = 10 * 1024 * 1024;

// The endpoint of the running server; nothing before start-up, after a failed one and
// once that server has stopped.
std::optional<ExtensionEndpoint> endpoint();

// Answers one POST /mcp/call on that connection's thread; the token is a copy. A call that
// waits gives up once the connection's stop token is raised.
using ToolCallHandler =
    std::function<void(http::Request request, runtime::AppHandlePtr app, std::string token)>;

struct Options {
    std::vector<std::uint16_t> ports{CANDIDATE_PORTS.begin(), CANDIDATE_PORTS.end()};  // 0: any free one
    http::Timeouts timeouts;
    ToolCallHandler tool_calls;  // none: POST /mcp/call is not found
};

class Server {
public:
    struct State;
    explicit Server(std::shared_ptr<State> state);
    // Stops taking requests, ends every open connection (tool calls waiting included) and
    // joins their threads.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;
    const std::string& token() const;

private:
    std::shared_ptr<State> state_;
};

// Prepares the token, binds the first free port, records the endpoint, prints the
// listening notice and starts the serving thread. Every failure is reported on standard
// error and leaves nothing running (nullptr).
std::unique_ptr<Server> start_server(const runtime::AppHandlePtr& app, Options options);

// Called once by the setup step: the server runs until the process ends. Reports its own
// failures and never fails the caller.
void start(const runtime::AppHandlePtr& app, Options options = {});

// ---- the pieces the routes share with the tool-call bridge ----------------------------

// The request target up to its first "?", not decoded.
std::string_view route_path(std::string_view target);

// The value of the first "X-Import-Token" header (name in any case), or "".
std::string_view request_token(const http::Request& request);

// True when the request carries the token, byte for byte.
bool authorised(const http::Request& request, std::string_view token);

// Answers with the status, the body and the fixed JSON and CORS headers. A failure to
// write is reported on standard error and otherwise ignored.
void respond(http::Request& request, int status, std::string_view body);

// The body as text within MAX_BODY_BYTES, or nothing once the request has been answered:
// 413 for a body over the limit; for a failed read or invalid UTF-8 the notice
// "{tag} 读取 body 失败: {}" and 400.
std::optional<std::string> read_request_body(http::Request& request, std::string_view tag);

// The fixed bodies.
inline constexpr std::string_view kBadToken = R"({"ok":false,"error":"BAD_TOKEN"})";
inline constexpr std::string_view kTooLarge = R"({"ok":false,"error":"TOO_LARGE"})";
inline constexpr std::string_view kBadBody = R"({"ok":false,"error":"BAD_BODY"})";
inline constexpr std::string_view kEmitFailed = R"({"ok":false,"error":"EMIT_FAILED"})";

}  // namespace vantle::extension_server
