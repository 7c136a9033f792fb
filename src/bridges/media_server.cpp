/*
 * Serves files over HTTP on a loopback socket. MediaServer::start makes the token, binds the
 * socket and starts one accepting thread, which hands each admitted connection to a task of the
 * blocking pool. That task alternates read_request and answer until the peer closes, a wait times
 * out, sending fails or the connection is not to be kept alive. MediaServer, the thread and the
 * tasks share one State by pointer, so a connection may outlive the object. Everything in State
 * but the two atomics is set before the thread starts and only read afterwards.
 */
#include "bridges/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "bridges/file_serving.hpp"
#include "runtime/task_pool.hpp"
#include "support/guard.hpp"
#include "support/hex.hpp"
#include "support/secret.hpp"
#include "support/url.hpp"

namespace vantle::bridges {

namespace {

// Tested between reads, so the buffer can reach 16384 + 4096 = 20480 bytes before a head without
// an end is refused.
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr int kIdleMs = 60'000;  // a kept-alive connection with no request ends
// Counts open connections, idle kept-alive ones included, since each holds a pool task until it
// ends.
constexpr int kMaxConnections = 32;

// tolower is undefined for negative values other than EOF, hence the casts for bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL makes a closed
// peer an ordinary error instead of a SIGPIPE.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

struct Request {
    std::string method, target;
    // Kept optional so that an absent header differs from an empty one.
    std::optional<std::string> host, range;
    bool keep_alive = true;
};

}  // namespace

struct MediaServer::State {
    // Connection tasks call this in parallel, so it must bear concurrent calls.
    Check check;
    int listen_fd = -1;
    int port = 0;
    std::string token;
    // Only the accepting thread raises this, so its test against kMaxConnections and the increment
    // after it cannot overshoot.
    std::atomic<int> connections{0};
    std::atomic<bool> stopping{false};

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Reads one request head; nothing on time-out, close or a head that is too large.
    std::optional<Request> read_request(int fd, std::string& buffer) {
        for (;;) {
            auto end = buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string head = buffer.substr(0, end);
                // Bytes after the blank line belong to the next request on this connection and
                // stay in the caller's buffer.
                buffer.erase(0, end + 4);
                return parse(head);
            }
            if (buffer.size() > kMaxHead) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            // The blocking recv has no time limit of its own. The wait starts anew for each piece
            // received.
            if (::poll(&p, 1, kIdleMs) <= 0) return std::nullopt;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buffer.append(buf, std::size_t(n));
        }
    }

    // The request line is split at its first and last space, so "GET /a b HTTP/1.1" gives the
    // target "/a b"; with fewer than two spaces it is refused. Header lines without a colon are
    // skipped, and of a repeated header the last one counts.
    static std::optional<Request> parse(const std::string& head) {
        Request r;
        std::size_t line_end = head.find("\r\n");
        std::string_view first = std::string_view(head).substr(0, line_end);
        auto sp1 = first.find(' '), sp2 = first.rfind(' ');
        if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
        r.method = std::string(first.substr(0, sp1));
        r.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
        // Set before the headers are read, so "Connection: keep-alive" turns it back on for an
        // HTTP/1.0 client.
        if (first.substr(sp2 + 1) == "HTTP/1.0") r.keep_alive = false;
        std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
            std::size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string_view line = std::string_view(head).substr(pos, e - pos);
            // On the last line this passes the end of head, which ends the loop.
            pos = e + 2;
            auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            if (iequals(name, "Host")) r.host = std::string(value);
            else if (iequals(name, "Range")) r.range = std::string(value);
            else if (iequals(name, "Connection")) r.keep_alive = !iequals(value, "close");
        }
        return r;
    }

    // Returns whether the connection can carry another request, not whether this one succeeded: a
    // 404 sent in full gives true. The token is compared before the path is decoded or checked, so
    // a request without it never reaches the file system.
    bool answer(int fd, const Request& r) {
        // extra must consist of whole header lines, each with its own line ending.
        auto status_only = [&](int code, std::string_view text, std::string extra = {}) {
            std::string body = std::string(text) + "\n";
            std::string head = "HTTP/1.1 " + std::to_string(code) + " " + std::string(text) +
                               "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n" + extra +
                               (r.keep_alive ? "" : "Connection: close\r\n") + "\r\n";
            // HEAD gets the same Content-Length as GET, but no body.
            return send_all(fd, head) && (r.method == "HEAD" || send_all(fd, body));
        };
        if (r.method != "GET" && r.method != "HEAD")
            return status_only(405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
        // Another site's page reaching this port through a rebinding name sends its own host.
        std::string expected_host = "127.0.0.1:" + std::to_string(port);
        if (!r.host || *r.host != expected_host) return status_only(403, "Forbidden");
        std::string_view target = r.target;
        auto q = target.find('?');
        if (q != std::string_view::npos) target = target.substr(0, q);
        std::string prefix = "/" + token + "/";
        // The strict size test leaves at least one character of path after the prefix.
        if (target.size() <= prefix.size() ||
            !support::secrets_equal(target.substr(0, prefix.size()), prefix))
            return status_only(404, "Not Found");
        auto decoded = url::decode_component(target.substr(prefix.size()));
        // Only absolute paths are served: "music/a.mp3" after the prefix gives 404.
        if (!decoded || decoded->empty() || (*decoded)[0] != '/') return status_only(404, "Not Found");
        auto resolved = check(*decoded);
        if (!resolved.ok()) return status_only(403, "Forbidden");
        // Opens the path that check returned, not the requested one, which might still run through
        // links.
        auto opened = open_regular_file(*resolved);
        if (!opened.ok()) return status_only(404, "Not Found");
        int file = *opened;
        struct stat st;
        // Asking the open descriptor gives the size of the very file being sent, even if its name
        // is replaced meanwhile.
        if (::fstat(file, &st) != 0) {
            ::close(file);
            return status_only(404, "Not Found");
        }
        std::uint64_t size = std::uint64_t(st.st_size);
        RangeAnswer ra = parse_range(r.range, size);
        if (ra.kind == RangeKind::Unsatisfiable) {
            ::close(file);
            return status_only(416, "Range Not Satisfiable",
                               "Content-Range: bytes */" + std::to_string(size) + "\r\n");
        }
        // Both ends are inclusive: a whole file of 1000 bytes is 0 to 999. An empty file has no
        // last byte, so size - 1 would wrap round; its length is set to 0 separately below.
        ByteRange range = ra.kind == RangeKind::Partial ? ra.range : ByteRange{0, size ? size - 1 : 0};
        std::uint64_t length = size == 0 ? 0 : range.length();
        std::string head =
            ra.kind == RangeKind::Partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        head += "Content-Type: " + content_type_for(*resolved) +
                "\r\nContent-Length: " + std::to_string(length) +
                "\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\n";
        if (auto policy = document_policy_for(*resolved))
            head += "Content-Security-Policy: " + *policy + "\r\n";
        if (ra.kind == RangeKind::Partial)
            head += "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                    "/" + std::to_string(size) + "\r\n";
        if (!r.keep_alive) head += "Connection: close\r\n";
        head += "\r\n";
        bool ok = send_all(fd, head);
        if (ok && r.method == "GET") {
            off_t offset = off_t(range.first);
            std::uint64_t left = length;
            while (ok && left > 0) {
                // sendfile advances offset itself, so only left is counted here. One call asks for
                // at most 1 MiB and may send less.
                ssize_t n =
                    ::sendfile(fd, file, &offset, std::size_t(std::min<std::uint64_t>(left, 1 << 20)));
                if (n < 0 && errno == EINTR) continue;
                // Zero means the file has shrunk since fstat. The promised Content-Length can no
                // longer be met, so the connection must end, or the client would take the next
                // response for the rest of this body.
                if (n <= 0) ok = false;
                else left -= std::uint64_t(n);
            }
        }
        ::close(file);
        return ok;
    }

    void serve(int fd) {
        // Lives as long as the connection, because one read may already hold the start of the next
        // request.
        std::string buffer;
        while (auto r = read_request(fd, buffer)) {
            if (!answer(fd, *r) || !r->keep_alive) break;
        }
        ::close(fd);
    }
};

Result<std::shared_ptr<MediaServer>> MediaServer::start(Check check) {
    auto s = std::make_shared<State>();
    s->check = std::move(check);
    auto raw = support::random_bytes(16);
    if (!raw.ok()) return make_error("no random source for the media server: " + raw.error().message);
    // Hex digits need no escaping in the address.
    s->token = support::to_hex(*raw);
    s->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s->listen_fd < 0) return make_error(std::string("media server: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
    addr.sin_port = 0;
    if (::bind(s->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(s->listen_fd, 16) != 0) {
        // close may overwrite errno.
        int err = errno;
        ::close(s->listen_fd);
        return make_error(std::string("media server: ") + std::strerror(err));
    }
    socklen_t len = sizeof addr;
    ::getsockname(s->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    s->port = ntohs(addr.sin_port);
    std::thread accepting([s] {
        for (;;) {
            int fd = ::accept4(s->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Looked at before errno, because the destructor's shutdown also makes accept4
                // fail.
                if (s->stopping.load()) return;
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE) {
                    // The waiting connection stays queued, so accept4 would fail again at once;
                    // the pause avoids a busy loop until descriptors are freed.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
                std::fprintf(stderr, "[media] the media server stopped: %s\n", std::strerror(errno));
                return;
            }
            if (s->connections.load() >= kMaxConnections) {
                ::close(fd);
                continue;
            }
            // Counted before the task exists, so the task's own decrement cannot come first.
            ++s->connections;
            // A thread that cannot be started drops this connection, not the server.
            bool started = support::guarded("media", [&] {
                runtime::blocking().spawn([s, fd] {
                    // The inner guard lets the decrement below run even when serve throws.
                    support::guarded("media", [&] { s->serve(fd); });
                    --s->connections;
                });
            });
            if (!started) {
                ::close(fd);
                --s->connections;
            }
        }
    });
    return std::shared_ptr<MediaServer>(new MediaServer(s, std::move(accepting)));
}

// The order matters: the flag is set first so that the woken thread knows why accept4 failed, and
// the descriptor is closed only after the join, since its number could otherwise be reused while
// the thread still accepts on it.
MediaServer::~MediaServer() {
    state_->stopping = true;
    ::shutdown(state_->listen_fd, SHUT_RDWR);
    accepting_.join();
    ::close(state_->listen_fd);
}

std::string MediaServer::origin() const { return state_->origin(); }
std::string MediaServer::base() const { return state_->origin() + "/" + state_->token + "/"; }

}  // namespace vantle::bridges
