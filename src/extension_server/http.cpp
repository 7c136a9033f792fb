/*
 * Reads one HTTP/1.x request from a socket and writes one answer, after which the connection
 * closes. Socket input is appended to the connection's buffer by fill; read_head takes the head
 * off its front, and read_body decodes what follows by length or by chunks. Both set the
 * connection's consumed flag once the request has nothing left to read, and finish uses that flag
 * to decide whether to drain input before closing. Waits for the socket also watch the stop
 * signal, so raising it ends them early. The head must be read before the body, because the body's
 * framing comes from its headers.
 */
#include "extension_server/http.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "support/utf8.hpp"

namespace vantle::extension_server::http {

namespace {

using Clock = std::chrono::steady_clock;

// Limits how much may pile up while a chunk line still lacks its newline.
constexpr std::size_t kMaxChunkLine = 4096;
// A client that has stopped sending has nothing left in flight to drain.
constexpr Millis kLingerQuiet{200};

// Folds ASCII letters only, independent of the locale: "content-length" matches "Content-Length",
// while bytes above 0x7F must be identical.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
    }
    return true;
}

// The result is a view into s, so it lives only as long as the text behind it.
std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The characters of a method or header name (RFC 9110 "tchar").
bool is_token(std::string_view s) {
    // An empty name is no token, which makes a header line starting with ":" malformed.
    if (s.empty()) return false;
    for (unsigned char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// Never negative, because poll takes a negative timeout as "wait forever". A passed deadline gives
// 0, and poll then still reports input that is already there.
int wait_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return int(std::min<long long>(left, std::numeric_limits<int>::max()));
}

// Where the head ends (just past its empty line), or npos. Lines may end in CRLF or LF.
std::size_t head_end(std::string_view buf) {
    // In "GET / HTTP/1.1\r\n\r\n" the first newline is at 15, followed by "\r\n", so the result is
    // 18, the full length. If the last byte has not arrived yet, the answer is npos and the caller
    // reads more.
    for (std::size_t i = buf.find('\n'); i != std::string_view::npos; i = buf.find('\n', i + 1)) {
        if (i + 1 < buf.size() && buf[i + 1] == '\n') return i + 2;
        if (i + 2 < buf.size() && buf[i + 1] == '\r' && buf[i + 2] == '\n') return i + 3;
    }
    return std::string_view::npos;
}

std::optional<HeadFailure> parse_request_line(std::string_view line, Head& head) {
    // Split at the first and the last space: "GET / HTTP/1.1" has them at 3 and 5, which leaves
    // "/" as the target. Further spaces end up inside the target, where the check for control
    // characters and blanks refuses them.
    auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp1 == sp2) return HeadFailure::Malformed;
    std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                     version = line.substr(sp2 + 1);
    if (!is_token(method) || target.empty()) return HeadFailure::Malformed;
    for (unsigned char c : target)
        if (c <= 0x20 || c == 0x7F) return HeadFailure::Malformed;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // Tells an unsupported version from garbage: "HTTP/2.0" has the right shape and gives
        // Version, "HTTP/2" is too short and gives Malformed.
        bool http_like = version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' &&
                         std::isdigit(static_cast<unsigned char>(version[5])) &&
                         std::isdigit(static_cast<unsigned char>(version[7]));
        return http_like ? HeadFailure::Version : HeadFailure::Malformed;
    }
    // The head is filled in only after every check has passed.
    head.method = std::string(method);
    head.target = std::string(target);
    head.version = std::string(version);
    return std::nullopt;
}

std::optional<HeadFailure> parse_header_line(std::string_view line, Head& head) {
    // A continuation line (obsolete folding) is refused, as the standard allows.
    if (line.front() == ' ' || line.front() == '\t') return HeadFailure::Malformed;
    // The first colon splits the line, so "Host: localhost:80" keeps "localhost:80" as its value.
    // A blank before the colon makes the name fail the token check.
    auto colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return HeadFailure::Malformed;
    std::string_view value = trim_ows(line.substr(colon + 1));
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return HeadFailure::Malformed;
    // Repeated headers are kept separately and in order; framing_of compares them, and Head::find
    // answers the first.
    head.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    return std::nullopt;
}

// Views into text are copied into head line by line, so the caller may erase the buffer
// afterwards. Because an empty line ends the loop, both line parsers can rely on a line with at
// least one character.
std::optional<HeadFailure> parse_head(std::string_view text, Head& head) {
    bool first = true;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // One CR before the newline has been removed; any other is refused, since a different
        // parser might take it for a line end.
        if (line.find('\r') != std::string_view::npos) return HeadFailure::Malformed;
        if (line.empty()) break;  // the empty line that ends the head
        auto failure = first ? parse_request_line(line, head) : parse_header_line(line, head);
        if (failure) return failure;
        first = false;
    }
    if (first) return HeadFailure::Malformed;
    return std::nullopt;
}

// The kind says which field counts: length for Length, error for Invalid. A declared length of 0
// is reported as None.
struct Framing {
    enum class Kind { None, Length, Chunked, TooLarge, Invalid } kind = Kind::None;
    std::uint64_t length = 0;
    std::string error;
};

// How the body is delimited. Every Content-Length value must be the same number; a
// transfer coding other than plain "chunked", or both framings at once, is refused.
Framing framing_of(const Head& head, std::size_t max_bytes) {
    std::optional<std::uint64_t> length;
    bool invalid_length = false;
    std::vector<std::string> codings;
    for (const auto& h : head.headers) {
        if (iequals(h.name, "Content-Length")) {
            std::string_view rest = h.value;
            // A value may be a list: "5, 5" is accepted as 5, while "5, 6", "+5" and an empty item
            // are invalid. The same comparison runs across repeated headers, because length
            // outlives the loop.
            while (true) {
                auto comma = rest.find(',');
                std::string_view item = trim_ows(rest.substr(0, comma));
                std::uint64_t v = 0;
                bool digits = !item.empty();
                for (char c : item) {
                    if (c < '0' || c > '9') {
                        digits = false;
                        break;
                    }
                    // Saturates: any such number is over the limit anyway.
                    v = v > (std::numeric_limits<std::uint64_t>::max() - 9) / 10
                            ? std::numeric_limits<std::uint64_t>::max()
                            : v * 10 + std::uint64_t(c - '0');
                }
                if (!digits || (length && *length != v)) invalid_length = true;
                else length = v;
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        } else if (iequals(h.name, "Transfer-Encoding")) {
            std::string_view rest = h.value;
            while (true) {
                auto comma = rest.find(',');
                std::string_view item = trim_ows(rest.substr(0, comma));
                // Empty list items are skipped, so ", chunked" counts as a single coding.
                if (!item.empty()) codings.emplace_back(item);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
    }
    Framing f;
    if (invalid_length) {
        f.kind = Framing::Kind::Invalid;
        f.error = "invalid Content-Length";
        return f;
    }
    // Tested before the transfer codings, so a length over the limit is TooLarge whatever else the
    // head declares.
    if (length && *length > max_bytes) {
        f.kind = Framing::Kind::TooLarge;
        return f;
    }
    if (!codings.empty() && head.version == "HTTP/1.1") {
        if (codings.size() != 1 || !iequals(codings[0], "chunked")) {
            f.kind = Framing::Kind::Invalid;
            f.error = "unsupported Transfer-Encoding: " + [&] {
                std::string all;
                for (const auto& c : codings) all += (all.empty() ? "" : ", ") + c;
                return all;
            }();
            return f;
        }
        if (length) {
            f.kind = Framing::Kind::Invalid;
            f.error = "both Content-Length and Transfer-Encoding";
            return f;
        }
        f.kind = Framing::Kind::Chunked;
        return f;
    }
    // With length 0 the kind stays None, and read_body returns without touching the socket.
    if (length && *length > 0) {
        f.kind = Framing::Kind::Length;
        f.length = *length;
    }
    return f;
}

std::string read_error_text(Connection::Read r, int error) {
    switch (r) {
        case Connection::Read::Closed:
            return "connection closed before the body ended";
        case Connection::Read::TimedOut:
            return "timed out reading the body";
        default:
            // The fallback covers a failure for which no errno was recorded.
            return error ? system_text(error) : "read failed";
    }
}

// Decodes one body from the connection's buffer, reading more as needed. A null result means
// failure, with the reason in error(). A result as long as the cap means the body is over the
// limit, and the rest of it is left unread.
class BodyReader {
public:
    BodyReader(Connection& conn, std::size_t cap) : conn_(conn), cap_(cap) {
        deadline_ = Clock::now() + conn.timeouts().body_total;
    }

    // More bytes into the connection's buffer; false (with the error) when none came.
    bool more(std::size_t want) {
        // The idle limit starts anew with each read while deadline_ stays fixed, so a client that
        // sends slowly but steadily is still cut off at the total.
        auto idle = Clock::now() + conn_.timeouts().body_idle;
        // Asks for at least 4096 bytes to avoid tiny reads. This can take in bytes beyond the
        // body, which stay in the buffer.
        auto r = conn_.fill(std::min(idle, deadline_), std::max<std::size_t>(want, 4096));
        if (r == Connection::Read::Data) return true;
        error_ = read_error_text(r, conn_.error());
        return false;
    }

    std::optional<std::string> by_length(std::uint64_t length) {
        std::string& buf = conn_.buffer();
        // Never more than the limit plus one byte; the declared length is within it here.
        auto want = std::size_t(std::min<std::uint64_t>(length, cap_));
        // Reserved once, so the buffer need not grow step by step while a large body comes in.
        buf.reserve(want);
        while (buf.size() < want)
            if (!more(want - buf.size())) return std::nullopt;
        // When the buffer holds exactly the body, it is moved out without a copy. The clear gives
        // the moved-from string a known, empty state for later use.
        if (buf.size() == want) {
            std::string text = std::move(buf);
            buf.clear();
            return text;
        }
        std::string text = buf.substr(0, want);
        buf.erase(0, want);
        return text;
    }

    std::optional<std::string> chunked() {
        std::string& buf = conn_.buffer();
        std::string text;
        // Index of the first byte not yet decoded. For "4\r\nWiki\r\n0\r\n\r\n" it goes to 3 after
        // the size line, 7 after the data, 9 after the line end, 12 after the "0" line and 14 at
        // the end.
        std::size_t pos = 0;
        // Waits until n undecoded bytes are there. pos only passes bytes already received, so the
        // subtraction cannot wrap.
        auto need = [&](std::size_t n) {
            while (buf.size() - pos < n)
                if (!more(n - (buf.size() - pos))) return false;
            return true;
        };
        // The returned view points into buf and breaks when more() appends or the buffer is
        // erased, so callers finish with a line before they read on.
        auto line = [&]() -> std::optional<std::string_view> {
            for (;;) {
                auto nl = buf.find('\n', pos);
                if (nl != std::string::npos) {
                    std::string_view l(buf.data() + pos, nl - pos);
                    pos = nl + 1;
                    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
                    return l;
                }
                if (buf.size() - pos > kMaxChunkLine) {
                    error_ = "chunk size line too long";
                    return std::nullopt;
                }
                if (!more(1)) return std::nullopt;
            }
        };
        for (;;) {
            // Keep the buffer from holding what has been decoded already.
            if (pos > (1u << 20)) {
                // Erasing shifts the rest of the buffer, so it waits for a megabyte of decoded
                // input instead of running after every chunk.
                buf.erase(0, pos);
                pos = 0;
            }
            auto size_line = line();
            if (!size_line) return std::nullopt;
            // A chunk extension after ";" is ignored: "1A;name=x" leaves "1A", which is 1 * 16 +
            // 10 = 26.
            std::string_view digits = trim_ows(size_line->substr(0, size_line->find(';')));
            std::uint64_t size = 0;
            // Fifteen hex digits are 60 bits, so the sum below cannot overflow 64 bits.
            if (digits.empty() || digits.size() > 15) return fail("invalid chunk size");
            for (char c : digits) {
                int v = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
                if (v < 0) return fail("invalid chunk size");
                size = size * 16 + std::uint64_t(v);
            }
            if (size == 0) break;
            // At least 1 here, because the loop returns as soon as the text reaches the cap. With
            // a limit of 10 the cap is 11: after 8 bytes, a chunk of 5 has room for 3, the text
            // reaches 11 and read_body sees it is too large.
            std::size_t room = cap_ - text.size();
            auto take = std::size_t(std::min<std::uint64_t>(size, room));
            if (!need(take)) return std::nullopt;
            text.append(buf, pos, take);
            pos += take;
            // Past the limit: what has been read is enough to refuse the body.
            if (text.size() >= cap_) return text;
            // Two bytes may be awaited even if the line ends in a bare LF, since at least the
            // final "0" line must still follow.
            if (!need(2)) return std::nullopt;
            if (buf.compare(pos, 2, "\r\n") == 0) pos += 2;
            else if (buf[pos] == '\n') pos += 1;
            else return fail("chunk not followed by a line end");
        }
        // Trailer fields, up to the empty line.
        std::size_t trailer = 0;
        for (;;) {
            auto l = line();
            if (!l) return std::nullopt;
            if (l->empty()) break;
            // The fields are dropped, but their sizes add up across lines, so a trailer cannot go
            // on without end.
            trailer += l->size();
            if (trailer > kMaxHeadBytes) return fail("trailer too long");
        }
        // Bytes after the body stay in the buffer, where finish counts them as unread input.
        buf.erase(0, pos);
        return text;
    }

    const std::string& error() const { return error_; }

private:
    std::nullopt_t fail(std::string message) {
        error_ = std::move(message);
        return std::nullopt;
    }

    Connection& conn_;
    std::size_t cap_;  // the limit plus one byte
    // Fixed when the reader is built, so it spans all reads of this body.
    Clock::time_point deadline_;
    std::string error_;
};

}  // namespace

// ---- StopSignal -----------------------------------------------------------------

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
StopSignal::~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
}
// Signals in two ways: the stop source for code that checks a token, the descriptor for threads
// blocked in poll. The source comes first, so a thread woken by the descriptor already finds the
// stop requested.
void StopSignal::raise() {
    source_.request_stop();
    std::uint64_t one = 1;
    // The waits in this code poll the descriptor without reading it, so it stays readable and one
    // raise reaches every connection that shares the signal. An eventfd takes exactly eight bytes.
    if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

// ---- Connection -----------------------------------------------------------------

Connection::Connection(int fd, Timeouts timeouts, std::shared_ptr<const StopSignal> stop)
    : fd_(fd), timeouts_(timeouts), stop_(std::move(stop)) {}

Connection::Connection(Connection&& other) noexcept
    : fd_(other.fd_), timeouts_(other.timeouts_), stop_(std::move(other.stop_)),
      buffer_(std::move(other.buffer_)), scratch_(std::move(other.scratch_)), error_(other.error_),
      consumed_(other.consumed_) {
    // Without this, the moved-from object's destructor would close the descriptor now owned by the
    // new one.
    other.fd_ = -1;
}

Connection::~Connection() { finish(); }

// Appends at most max_bytes to the buffer and may deliver far less, so callers loop. max_bytes
// must not be 0: recv would then return 0, which reads as Closed.
Connection::Read Connection::fill(Clock::time_point deadline, std::size_t max_bytes) {
    for (;;) {
        // poll skips entries with a negative descriptor, so -1 stands for "no stop signal".
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_ ? stop_->fd() : -1, POLLIN, 0}};
        // The wait is worked out again from the absolute deadline on each pass, so retries do not
        // extend it.
        int n = ::poll(p, 2, wait_ms(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return Read::Failed;
        }
        // Looked at before the socket, so a stop wins even when input is waiting.
        if (p[1].revents != 0) {
            error_ = ECANCELED;
            return Read::Failed;
        }
        if (n == 0) return Read::TimedOut;
        // Through a scratch buffer: growing the string to receive into it would clear
        // the new room first, which costs more than the copy.
        if (!scratch_) scratch_ = std::make_unique<char[]>(kScratchBytes);
        ssize_t got = ::recv(fd_, scratch_.get(), std::min(max_bytes, kScratchBytes), MSG_DONTWAIT);
        if (got > 0) {
            buffer_.append(scratch_.get(), std::size_t(got));
            return Read::Data;
        }
        if (got == 0) return Read::Closed;
        // poll can report a socket as readable and recv still find nothing; with MSG_DONTWAIT that
        // leads back to poll instead of blocking past the deadline.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        error_ = errno;
        return Read::Failed;
    }
}

Result<void> Connection::write_all(std::string_view data) {
    while (!data.empty()) {
        pollfd p[2] = {{fd_, POLLOUT, 0}, {stop_ ? stop_->fd() : -1, POLLIN, 0}};
        // This limit applies to each wait, not to the whole answer: as long as the client keeps
        // taking bytes, a long answer may take longer.
        int n = ::poll(p, 2, int(timeouts_.write.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return make_error(system_text(errno));
        }
        if (p[1].revents != 0) return make_error(system_text(ECANCELED));
        if (n == 0) return make_error("timed out writing the answer");
        // MSG_NOSIGNAL turns a write to a closed connection into an error code instead of a
        // SIGPIPE, which would end the process by default.
        ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return make_error(system_text(errno));
        }
        // send may accept only part of the data; the loop goes on with the rest.
        data.remove_prefix(std::size_t(sent));
    }
    return {};
}

void Connection::finish() {
    // Makes a repeated call, or one on a moved-from connection, do nothing.
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_WR);
    // Input is pending when the request was not read to its end or extra bytes are buffered.
    // Otherwise a poll with timeout 0 looks for bytes that are still in the socket.
    bool pending = !consumed_ || !buffer_.empty();
    if (!pending) {
        pollfd p{fd_, POLLIN, 0};
        pending = ::poll(&p, 1, 0) > 0;
    }
    if (pending) {
        // Closing with unread input would reset the connection and could take the answer
        // with it, so read on while the client still sends, for a moment at most.
        auto deadline = Clock::now() + timeouts_.linger;
        char scratch[16 * 1024];
        for (;;) {
            // Renewed on each pass, so the drain ends after a short silence or at the fixed linger
            // deadline, whichever comes first.
            auto quiet = Clock::now() + kLingerQuiet;
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_ ? stop_->fd() : -1, POLLIN, 0}};
            int n = ::poll(p, 2, wait_ms(std::min(deadline, quiet)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || p[1].revents != 0) break;
            ssize_t got = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // A 0 means the client has closed its side, so nothing more can arrive.
            if (got <= 0) break;
        }
    }
    ::close(fd_);
    fd_ = -1;
}

// ---- requests -------------------------------------------------------------------

const std::string* Head::find(std::string_view name) const {
    // The first match wins. The pointer refers into headers and holds only while that list is
    // unchanged.
    for (const auto& h : headers)
        if (iequals(h.name, name)) return &h.value;
    return nullptr;
}

std::variant<Head, HeadFailure> read_head(Connection& conn) {
    // One deadline covers the whole head, however many reads it takes.
    auto deadline = Clock::now() + conn.timeouts().head;
    std::string& buf = conn.buffer();
    for (;;) {
        // Empty lines before the request line are skipped, as the standard asks.
        std::size_t lead = 0;
        while (lead < buf.size() && (buf[lead] == '\r' || buf[lead] == '\n')) ++lead;
        if (lead > 0) buf.erase(0, lead);
        std::size_t end = head_end(buf);
        if (end != std::string::npos) {
            // A head that arrives complete in the buffer can still be over the limit, so the size
            // is checked here as well as while waiting.
            if (end > kMaxHeadBytes) return HeadFailure::TooLarge;
            Head head;
            if (auto failure = parse_head(std::string_view(buf).substr(0, end), head)) return *failure;
            // What remains in the buffer is the start of the body, where read_body picks it up.
            buf.erase(0, end);
            // A request without a body is finished here, so a handler that never calls read_body
            // does not make finish drain. The largest limit is passed because only the presence of
            // a body matters, not its size.
            if (buf.empty() &&
                framing_of(head, std::numeric_limits<std::size_t>::max()).kind == Framing::Kind::None)
                conn.mark_consumed();
            return head;
        }
        if (buf.size() > kMaxHeadBytes) return HeadFailure::TooLarge;
        // The buffer is at most kMaxHeadBytes long here, so at least 4 bytes are requested and it
        // cannot grow beyond the limit plus 4.
        auto r = conn.fill(deadline, kMaxHeadBytes + 4 - buf.size());
        if (r == Connection::Read::Data) continue;
        // A timeout counts as such only if part of a head has arrived; a client that sent nothing,
        // or just blank lines, is reported as Closed.
        if (r == Connection::Read::TimedOut && !buf.empty()) return HeadFailure::TimedOut;
        return HeadFailure::Closed;
    }
}

Body read_body(Request& request, std::size_t max_bytes) {
    Body out;
    // Refusals based on the head alone come before any reading, so a client waiting for "100
    // Continue" is not invited to send a body that is too large.
    Framing f = framing_of(request.head, max_bytes);
    switch (f.kind) {
        case Framing::Kind::TooLarge:
            out.kind = Body::Kind::TooLarge;
            return out;
        case Framing::Kind::Invalid:
            out.kind = Body::Kind::Failed;
            out.error = f.error;
            return out;
        case Framing::Kind::None:
            request.conn.mark_consumed();
            return out;
        default:
            break;
    }
    Connection& conn = request.conn;
    const std::string* expect = request.head.find("Expect");
    // Sent only while the buffer is empty: once body bytes have arrived, the client is not waiting
    // for permission.
    if (expect && iequals(*expect, "100-continue") && request.head.version == "HTTP/1.1" &&
        conn.buffer().empty()) {
        if (auto w = conn.write_all("HTTP/1.1 100 Continue\r\n\r\n"); !w.ok()) {
            out.kind = Body::Kind::Failed;
            out.error = w.error().message;
            return out;
        }
    }
    // The extra byte makes an oversized body recognizable without reading all of it: with a limit
    // of 10, an 11th byte is proof enough.
    BodyReader reader(conn, max_bytes + 1);
    auto text = f.kind == Framing::Kind::Length ? reader.by_length(f.length) : reader.chunked();
    if (!text) {
        out.kind = Body::Kind::Failed;
        out.error = reader.error();
        return out;
    }
    // Past the limit the rest of the body is still unread, so the flag stays unset and finish
    // drains it.
    if (text->size() <= max_bytes) conn.mark_consumed();
    // Checked before the length, so a cut inside a character reads as invalid text.
    if (!utf8::is_valid(*text)) {
        out.kind = Body::Kind::Failed;
        out.error = "stream did not contain valid UTF-8";
        return out;
    }
    if (text->size() > max_bytes) {
        out.kind = Body::Kind::TooLarge;
        return out;
    }
    out.text = std::move(*text);
    return out;
}

// Gives the text for the status line; a code without an entry still yields a complete line.
std::string_view reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 421:
            return "Misdirected Request";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

Result<void> write_response(Connection& conn, int status, const std::vector<Header>& headers,
                            std::string_view body) {
    // Head and body are joined in one string, so they go out through a single write_all call.
    std::string out =
        "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
    for (const auto& h : headers) out += h.name + ": " + h.value + "\r\n";
    // A 204 answer has no body and therefore declares no length.
    if (status != 204) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Announces the close to the client, since each connection serves a single request.
    out += "Connection: close\r\n\r\n";
    out += body;
    return conn.write_all(out);
}

}  // namespace vantle::extension_server::http
