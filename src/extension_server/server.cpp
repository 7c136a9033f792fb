#include "extension_server/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "extension_server/import_payload.hpp"
#include "extension_server/token.hpp"
#include "support/notice.hpp"
#include "support/secret.hpp"
#include "support/utf8.hpp"
#include "youtube_player/youtube_player.hpp"

namespace vantle::extension_server {

using support::notice;

namespace {

constexpr std::string_view kPing = R"({"ok":true,"app":"reading"})";
constexpr std::string_view kOk = R"({"ok":true})";
constexpr std::string_view kBadPayload = R"({"ok":false,"error":"BAD_PAYLOAD"})";
constexpr std::string_view kNotFound = R"({"ok":false,"error":"NOT_FOUND"})";
constexpr std::string_view kYoutubePrefix = "/youtube/";

// Connections served at once; past that, new ones wait in the listen queue until one ends.
// Tool calls hold theirs while they wait for the page, so the bound is generous.
constexpr std::size_t kMaxConnections = 256;

// The record of the running server: the first server to start writes it and later ones
// leave it alone. It goes with that server, so a stopped server leaves no port behind that
// nothing listens on (the app's server runs until the process ends).
class EndpointCell {
public:
    void record(const void* owner, ExtensionEndpoint e) {
        std::lock_guard lock(mu_);
        if (value_) return;
        value_ = std::move(e);
        owner_ = owner;
    }
    void release(const void* owner) {
        std::lock_guard lock(mu_);
        if (owner_ != owner) return;
        value_.reset();
        owner_ = nullptr;
    }
    std::optional<ExtensionEndpoint> get() const {
        std::lock_guard lock(mu_);
        return value_;
    }

private:
    mutable std::mutex mu_;
    std::optional<ExtensionEndpoint> value_;
    const void* owner_ = nullptr;
};

EndpointCell& endpoint_cell() {
    static EndpointCell* cell = new EndpointCell();
    return *cell;
}

const std::vector<http::Header>& json_headers() {
    static const std::vector<http::Header> headers{
        {"Content-Type", "application/json; charset=utf-8"},
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Headers", "Content-Type, X-Import-Token"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Private-Network", "true"},
    };
    return headers;
}

void report_write(const Result<void>& written) {
    if (!written.ok()) notice("[extension] 响应写回失败: " + written.error().message);
}

std::string port_list(const std::vector<std::uint16_t>& ports) {
    std::string out = "[";
    for (std::size_t i = 0; i < ports.size(); ++i) out += (i ? ", " : "") + std::to_string(ports[i]);
    return out + "]";
}

// A listening socket on 127.0.0.1:port, or the system's error text.
Result<int> listen_on(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return make_error(system_text(errno));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
        int err = errno;
        ::close(fd);
        return make_error(system_text(err) + " (os error " + std::to_string(err) + ")");
    }
    return fd;
}

std::uint16_t bound_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// 0 when the request is addressed to this server by one of its own names; else the status
// that refuses it. A page whose host name has been pointed at 127.0.0.1 (DNS rebinding)
// sends its own name, so only the loopback names with this port pass. HTTP/1.1 requires
// exactly one Host; only an HTTP/1.0 request may come without one.
int host_refusal(const http::Head& head, std::uint16_t port) {
    const std::string* host = nullptr;
    for (const auto& h : head.headers) {
        if (utf8::ascii_lower(h.name) != "host") continue;
        if (host) return 400;
        host = &h.value;
    }
    if (!host) return head.version == "HTTP/1.0" ? 0 : 400;
    std::string lower = utf8::ascii_lower(*host);
    std::string suffix = ":" + std::to_string(port);
    return lower == "127.0.0.1" + suffix || lower == "localhost" + suffix ? 0 : 421;
}

}  // namespace

struct Server::State {
    runtime::AppHandlePtr app;
    Options options;
    std::string token;
    std::uint16_t port = 0;
    int listen_fd = -1;
    std::shared_ptr<http::StopSignal> stop = std::make_shared<http::StopSignal>();
    std::atomic<bool> stopping{false};
    std::thread thread;  // the accept loop

    // The threads of the open connections by number; each notes its number in `ended`
    // as its last step, and the accept loop joins it.
    std::mutex mu;
    std::condition_variable connection_ended;
    std::map<std::uint64_t, std::thread> connections;
    std::vector<std::uint64_t> ended;
    std::uint64_t next_connection = 0;

    void serve();
    bool make_room();
    void spawn(int fd);
    void join_connections();
    void handle(http::Connection conn);
    void route(http::Request& req);
    void serve_player(http::Request& req, std::string_view id);
    void import(http::Request& req);
};

std::optional<ExtensionEndpoint> endpoint() { return endpoint_cell().get(); }

std::string_view route_path(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view request_token(const http::Request& request) {
    const std::string* value = request.head.find("X-Import-Token");
    return value ? std::string_view(*value) : std::string_view{};
}

bool authorised(const http::Request& request, std::string_view token) {
    return support::secrets_equal(request_token(request), token);
}

void respond(http::Request& request, int status, std::string_view body) {
    report_write(http::write_response(request.conn, status, json_headers(), body));
}

std::optional<std::string> read_request_body(http::Request& request, std::string_view tag) {
    http::Body body = http::read_body(request, MAX_BODY_BYTES);
    switch (body.kind) {
        case http::Body::Kind::TooLarge:
            respond(request, 413, kTooLarge);
            return std::nullopt;
        case http::Body::Kind::Failed:
            notice(std::string(tag) + " 读取 body 失败: " + body.error);
            respond(request, 400, kBadBody);
            return std::nullopt;
        default:
            return std::move(body.text);
    }
}

// ---- the serving thread -----------------------------------------------------------------

// The accept loop: hands each connection to a thread of its own, until stopped.
void Server::State::serve() {
    while (make_room()) {
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping.load()) return;
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors for a moment: the queued clients wait instead of spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            return;
        }
        spawn(fd);
    }
}

// Joins the connections that have ended and waits while the bound is reached. False once
// the server stops.
bool Server::State::make_room() {
    std::vector<std::thread> done;
    {
        std::unique_lock lock(mu);
        connection_ended.wait(
            lock, [&] { return stopping.load() || connections.size() - ended.size() < kMaxConnections; });
        for (std::uint64_t id : ended) done.push_back(std::move(connections.extract(id).mapped()));
        ended.clear();
    }
    for (auto& t : done) t.join();
    return !stopping.load();
}

void Server::State::spawn(int fd) {
    http::Connection conn(fd, options.timeouts, stop);
    // Held while the thread starts, so that its number is in the table before it can end.
    std::lock_guard lock(mu);
    std::uint64_t id = next_connection++;
    try {
        connections.emplace(id, std::thread([this, id, conn = std::move(conn)]() mutable {
                                handle(std::move(conn));
                                std::lock_guard done(mu);
                                ended.push_back(id);
                                connection_ended.notify_all();
                            }));
    } catch (const std::system_error& e) {
        // The connection is closed unanswered; the client may try again.
        notice(std::string("[extension] 连接线程创建失败: ") + e.what());
    }
}

// After the stop signal: every wait of a connection ends at once, so this is quick.
void Server::State::join_connections() {
    std::map<std::uint64_t, std::thread> all;
    {
        std::lock_guard lock(mu);
        all.swap(connections);
        ended.clear();
    }
    for (auto& [id, t] : all) t.join();
}

void Server::State::handle(http::Connection conn) {
    // One bad request never ends the loop.
    try {
        auto head = http::read_head(conn);
        if (auto* failure = std::get_if<http::HeadFailure>(&head)) {
            int status = 0;
            switch (*failure) {
                case http::HeadFailure::TimedOut:
                    status = 408;
                    break;
                case http::HeadFailure::TooLarge:
                    status = 431;
                    break;
                case http::HeadFailure::Malformed:
                    status = 400;
                    break;
                case http::HeadFailure::Version:
                    status = 505;
                    break;
                case http::HeadFailure::Closed:
                    return;
            }
            (void)http::write_response(conn, status, {{"Content-Type", "text/plain; charset=utf-8"}},
                                       http::reason_phrase(status));
            return;
        }
        http::Request req{std::move(std::get<http::Head>(head)), std::move(conn)};
        // Before any route or token check: a foreign name is refused whatever it asks.
        if (int status = host_refusal(req.head, port)) {
            (void)http::write_response(req.conn, status, {{"Content-Type", "text/plain; charset=utf-8"}},
                                       http::reason_phrase(status));
            return;
        }
        route(req);
    } catch (const std::exception& e) {
        notice(std::string("[extension] 请求处理失败: ") + e.what());
    }
}

void Server::State::route(http::Request& req) {
    const std::string& method = req.head.method;
    std::string_view path = route_path(req.head.target);
    if (method == "OPTIONS") return respond(req, 204, "");
    if (method == "GET") {
        if (path == "/ping") return respond(req, 200, kPing);
        if (path == "/auth-check")
            return authorised(req, token) ? respond(req, 200, kOk) : respond(req, 401, kBadToken);
        if (path.starts_with(kYoutubePrefix)) return serve_player(req, path.substr(kYoutubePrefix.size()));
    } else if (method == "POST") {
        if (path == "/import") return import(req);
        // A tool call may wait minutes for the page; it holds only its own connection.
        if (path == "/mcp/call" && options.tool_calls) return options.tool_calls(std::move(req), app, token);
    }
    respond(req, 404, kNotFound);
}

void Server::State::serve_player(http::Request& req, std::string_view id) {
    if (!youtube_player::valid_video_id(id)) {
        report_write(http::write_response(req.conn, 400, {{"Content-Type", "text/plain; charset=UTF-8"}},
                                          "Invalid video id"));
        return;
    }
    report_write(http::write_response(req.conn, 200,
                                      {
                                          {"Content-Type", "text/html; charset=utf-8"},
                                          {"Referrer-Policy", "strict-origin-when-cross-origin"},
                                          {"X-Content-Type-Options", "nosniff"},
                                          {"Content-Security-Policy", youtube_player::player_page_policy()},
                                      },
                                      youtube_player::player_page_html(id)));
}

void Server::State::import(http::Request& req) {
    if (!authorised(req, token)) return respond(req, 401, kBadToken);
    auto text = read_request_body(req, "[extension]");
    if (!text) return;
    auto payload = read_import_payload(*text);
    text.reset();
    std::optional<std::string> reason;
    if (!payload.ok()) reason = "JSON 不合法: " + payload.error().message;
    else reason = import_refusal(*payload);
    if (reason) {
        notice("[extension] payload 无效: " + *reason);
        return respond(req, 400, kBadPayload);
    }
    // The page does the library work; the extension is answered as soon as it has the page.
    auto emitted = app->emit_all("extension-import", to_event_json(std::move(payload).value()));
    if (!emitted.ok()) {
        notice("[extension] 事件派发失败: " + emitted.error().message);
        return respond(req, 500, kEmitFailed);
    }
    respond(req, 200, kOk);
}

// ---- start and stop ---------------------------------------------------------------------

Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() {
    endpoint_cell().release(state_.get());
    {
        std::lock_guard lock(state_->mu);
        state_->stopping = true;
    }
    state_->connection_ended.notify_all();
    state_->stop->raise();
    ::shutdown(state_->listen_fd, SHUT_RDWR);
    if (state_->thread.joinable()) state_->thread.join();
    state_->join_connections();
    ::close(state_->listen_fd);
}

std::uint16_t Server::port() const { return state_->port; }
const std::string& Server::token() const { return state_->token; }

std::unique_ptr<Server> start_server(const runtime::AppHandlePtr& app, Options options) {
    auto fail = [](const std::string& message) {
        notice("[extension] token 准备失败，插件导入通道未启动: " + message);
        return nullptr;
    };
    auto data_dir = app->data_dir();
    if (!data_dir.ok()) return fail("取数据目录失败: " + data_dir.error().message);
    auto token = prepare_token(*data_dir);
    if (!token.ok()) return fail(token.error().message);

    auto state = std::make_shared<Server::State>();
    state->app = app;
    state->token = std::move(*token);
    for (std::uint16_t port : options.ports) {
        auto fd = listen_on(port);
        if (fd.ok()) {
            state->listen_fd = *fd;
            state->port = bound_port(*fd);
            break;
        }
        notice("[extension] 端口 " + std::to_string(port) + " 绑定失败（" + fd.error().message +
               "），试下一个");
    }
    if (state->listen_fd < 0) {
        notice("[extension] 候选端口 " + port_list(options.ports) + " 全部不可用，插件导入通道未启动");
        return nullptr;
    }
    state->options = std::move(options);
    try {
        state->thread = std::thread([s = state.get()] { s->serve(); });
    } catch (const std::system_error& e) {
        notice(std::string("[extension] 服务线程启动失败，插件导入通道未启动: ") + e.what());
        ::close(state->listen_fd);
        return nullptr;
    }
    endpoint_cell().record(state.get(), {state->token, state->port});
    std::printf("[extension] 插件导入通道已监听 127.0.0.1:%u\n", unsigned(state->port));
    std::fflush(stdout);
    return std::make_unique<Server>(std::move(state));
}

void start(const runtime::AppHandlePtr& app, Options options) {
    // Runs until the process ends: there is no shutdown step, so the server is never freed.
    if (auto server = start_server(app, std::move(options))) static_cast<void>(server.release());
}

}  // namespace vantle::extension_server
