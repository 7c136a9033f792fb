// The small HTTP/1.1 layer of the loopback server: one request per connection, read with
// time-outs and size caps, answered once with "Connection: close". Blocking sockets with
// poll; every wait also ends when the server is stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.hpp"

namespace vantle::extension_server::http {

using Millis = std::chrono::milliseconds;

struct Timeouts {
    Millis head{10'000};       // the whole request head, from the accept
    Millis body_idle{30'000};  // the longest pause between two pieces of the body
    Millis body_total{120'000};
    Millis write{30'000};  // the longest pause while the client takes the answer
    Millis linger{1'000};  // reading what the client still sends after the answer
};

// The longest request head (request line and headers) accepted.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// An eventfd that wakes every wait of the connections that share it, and a stop token
// for the waits that are not on a socket.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    void raise();
    int fd() const { return fd_; }
    std::stop_token token() const { return source_.get_token(); }

private:
    int fd_;
    std::stop_source source_;
};

// One accepted socket and the bytes read from it but not used yet. Closing it shuts the
// writing side first and, when the client may still be sending, reads on for a moment,
// so an answer given before the whole request was read is not lost to a reset.
class Connection {
public:
    Connection(int fd, Timeouts timeouts, std::shared_ptr<const StopSignal> stop);
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;

    const Timeouts& timeouts() const { return timeouts_; }
    // Raised when the server stops.
    std::stop_token stop_token() const { return stop_ ? stop_->token() : std::stop_token{}; }

    // Appends what arrives, waiting until the deadline at most. 0 bytes: the peer closed.
    enum class Read { Data, Closed, TimedOut, Failed };
    Read fill(std::chrono::steady_clock::time_point deadline, std::size_t max_bytes = 64 * 1024);
    std::string& buffer() { return buffer_; }
    int error() const { return error_; }  // errno of the last failed read or write

    Result<void> write_all(std::string_view data);

    // The request has been read to its end; nothing is left to drain on close.
    void mark_consumed() { consumed_ = true; }

private:
    void finish();

    int fd_;
    Timeouts timeouts_;
    std::shared_ptr<const StopSignal> stop_;
    static constexpr std::size_t kScratchBytes = 256 * 1024;
    std::string buffer_;
    std::unique_ptr<char[]> scratch_;
    int error_ = 0;
    bool consumed_ = false;
};

struct Header {
    std::string name;
    std::string value;
};

struct Head {
    std::string method;
    std::string target;
    std::string version;  // "HTTP/1.1" or "HTTP/1.0"
    std::vector<Header> headers;

    // The first header of that name (ASCII case ignored), if any.
    const std::string* find(std::string_view name) const;
};

enum class HeadFailure {
    Closed,     // nothing or not a whole head before the client closed
    TimedOut,   // 408
    TooLarge,   // 431
    Malformed,  // 400
    Version,    // 505
};

// Reads and parses one request head within the head time-out.
std::variant<Head, HeadFailure> read_head(Connection& conn);

struct Request {
    Head head;
    Connection conn;
};

// What reading a body gave: the text (valid UTF-8), a body over the limit, or a failure.
struct Body {
    enum class Kind { Text, TooLarge, Failed } kind = Kind::Text;
    std::string text;
    std::string error;  // for Failed
};

// The body of the request, declared by Content-Length or sent chunked, through a limit
// of max_bytes: a declared length over it is refused before any byte is read; otherwise
// at most max_bytes + 1 bytes are read, checked as UTF-8, and then measured. Sends
// "100 Continue" first when the client waits for it.
Body read_body(Request& request, std::size_t max_bytes);

// Writes one complete answer with the given headers, the body's length and "Connection:
// close" (a 204 carries no length).
Result<void> write_response(Connection& conn, int status, const std::vector<Header>& headers,
                            std::string_view body);

// The status line's reason phrase of the codes this server sends.
std::string_view reason_phrase(int status);

}  // namespace vantle::extension_server::http
