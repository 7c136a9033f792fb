// A raw-socket HTTP client for tests of the loopback server: sends bytes exactly as given
// (slowly, in pieces, or several requests at once) and reads the answer until the server
// closes the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vantle::fakes {

// A listening socket on 127.0.0.1 (an ephemeral port unless one is given), closed with
// the object.
class LoopbackListener {
public:
    explicit LoopbackListener(std::uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

struct RawAnswer {
    std::string raw;  // everything the server sent
    int status = 0;   // of the first answer that is not 100 Continue
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool closed = false;  // the server closed the connection before the time ran out

    std::string header(std::string_view name) const {
        for (const auto& [n, v] : headers)
            if (n == name) return v;
        return {};
    }
};

class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // False once the server no longer takes bytes.
    bool send(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(std::size_t(n));
        }
        return true;
    }

    // Tells the server that nothing more comes.
    void finish_sending() { ::shutdown(fd_, SHUT_WR); }

    // True when the server has sent something (or closed) within the wait.
    bool wait_readable(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, int(wait.count())) > 0;
    }

    // Reads until the server closes or the time runs out. The default only keeps a broken
    // server from hanging a test: it outlasts every time limit of the server itself, also on
    // a loaded machine under a sanitizer.
    RawAnswer read_all(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        RawAnswer a;
        auto deadline = std::chrono::steady_clock::now() + limit;
        char buf[65536];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                a.closed = true;
                break;
            }
            a.raw.append(buf, std::size_t(n));
        }
        parse(a);
        return a;
    }

private:
    static void parse(RawAnswer& a) {
        std::string_view rest = a.raw;
        for (;;) {
            auto end = rest.find("\r\n\r\n");
            if (end == std::string_view::npos) return;
            std::string_view head = rest.substr(0, end);
            rest.remove_prefix(end + 4);
            auto line_end = head.find("\r\n");
            std::string_view status_line = head.substr(0, line_end);
            if (status_line.size() < 12) return;
            int status = std::stoi(std::string(status_line.substr(9, 3)));
            if (status == 100) continue;
            a.status = status;
            head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 2);
            while (!head.empty()) {
                auto e = head.find("\r\n");
                std::string_view line = head.substr(0, e);
                auto colon = line.find(": ");
                if (colon != std::string_view::npos)
                    a.headers.emplace_back(std::string(line.substr(0, colon)),
                                           std::string(line.substr(colon + 2)));
                head.remove_prefix(e == std::string_view::npos ? head.size() : e + 2);
            }
            a.body = std::string(rest);
            return;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
};

// Sends the request (from a thread of its own, so a large one cannot block the reading)
// and reads the whole answer.
inline RawAnswer raw_exchange(std::uint16_t port, std::string request,
                              std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    RawConnection c(port);
    std::thread writer([&] { c.send(request); });
    RawAnswer a = c.read_all(limit);
    writer.join();
    return a;
}

// "Host: 127.0.0.1:port" and its line end, as a client of the server on that port sends it.
inline std::string host_line(std::uint16_t port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// "METHOD target HTTP/1.1" to the server on the port, with the headers given and, for a
// body, its length.
inline std::string http_request(std::uint16_t port, std::string_view method, std::string_view target,
                                const std::vector<std::pair<std::string, std::string>>& headers = {},
                                std::string_view body = {}) {
    std::string r = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n" + host_line(port);
    for (const auto& [n, v] : headers) r += n + ": " + v + "\r\n";
    if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r += "\r\n";
    r += body;
    return r;
}

}  // namespace vantle::fakes
