// A tiny HTTP server on 127.0.0.1 for tests: each connection gets the raw request head
// (and body, when Content-Length says so) and answers with whatever the handler writes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/raw_http.hpp"

namespace vantle::fakes {

// Accepts loopback connections on one thread and hands each to a worker thread, which collects one
// request, records it and lets the test's handler write the answer to the open socket. A
// connection carries a single request: the worker closes it once the handler returns. The list of
// seen requests is shared under a mutex, so a test can read it while the server runs. Destruction
// stops the accepting first and then waits for the workers.
struct SeenRequest {
    std::string head;
    std::string body;
    std::string line() const { return head.substr(0, head.find("\r\n")); }
};

class LoopbackServer {
public:
    // The handler gets the request and the connection; it writes the answer itself.
    using Handler = std::function<void(const SeenRequest&, int fd)>;

    explicit LoopbackServer(Handler handler)
        : handler_(std::move(handler)), fd_(listener_.fd()), port_(listener_.port()) {
        thread_ = std::thread([this] { loop(); });
    }
    ~LoopbackServer() {
        // Set before the shutdown, which makes the blocked accept4 fail: the loop then tests the
        // flag and must find it true.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        // The accept thread goes first: it alone appends to workers_, so the list is final once it
        // has ended.
        thread_.join();
        for (auto& t : workers_) t.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mu_);
        return seen_;
    }

    static void send(int fd, const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += std::size_t(n);
        }
    }

private:
    void loop() {
        while (!stopping_) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int c) {
        std::string data;
        char buf[4096];
        for (;;) {
            auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                SeenRequest r;
                r.head = data.substr(0, end);
                std::size_t length = 0;
                auto cl = r.head.find("Content-Length: ");
                if (cl == std::string::npos) cl = r.head.find("content-length: ");
                // 16 is the length of "Content-Length: "; stoul stops at the line end, so a value
                // of 12 followed by "\r\n" gives 12.
                if (cl != std::string::npos) length = std::stoul(r.head.substr(cl + 16));
                // Body bytes that arrived together with the head; the loop below reads only what
                // is still owed.
                r.body = data.substr(end + 4);
                while (r.body.size() < length) {
                    ssize_t n = ::recv(c, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    r.body.append(buf, std::size_t(n));
                }
                {
                    std::lock_guard lock(mu_);
                    // Recorded before the handler runs, so a test that has its answer also finds
                    // the request in seen().
                    seen_.push_back(r);
                }
                handler_(r, c);
                break;
            }
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, std::size_t(n));
        }
        ::close(c);
    }

    // Called from the worker threads, possibly several at once, so shared state it captures needs
    // its own locking.
    Handler handler_;
    // Declared before fd_ and port_, whose initialisers read it.
    LoopbackListener listener_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> workers_;
    mutable std::mutex mu_;
    std::vector<SeenRequest> seen_;
};

// "HTTP/1.1 <status>" with the given headers and body, and Connection: close.
inline std::string http_answer(int status, const std::string& headers, const std::string& body) {
    // Headers that are not empty must end in "\r\n", since Content-Length follows them directly.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace vantle::fakes
