// The native HTTP client (libcurl; HTTP/1.1 and HTTP/2 over TLS). Redirects are followed
// hop by hop so every target is checked again; connect and low-speed time-outs keep a
// stalled peer from holding a caller for ever; a cancel flag ends a transfer from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/result.hpp"
#include "support/url.hpp"

namespace vantle::http {

// The error text of a transfer ended through its cancel flag.
inline constexpr std::string_view kCancelled = "Request cancelled";

struct Header {
    std::string name;
    std::string value;
};
using Headers = std::vector<Header>;

// A header name must be an HTTP token; a value may hold no CR, LF or other control
// character (tab excepted), so nothing taken from keys or answers can split a request.
Result<void> check_header(std::string_view name, std::string_view value);

// The first value of a header, names compared without regard to case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

// One part of a multipart/form-data body: inline data, or a file streamed from disk.
struct FormPart {
    std::string name;
    std::string data;
    std::filesystem::path file;  // when set, the part's content is this file
    std::string file_name;       // the part's filename parameter, if any
    std::string content_type;    // empty: libcurl's choice
};

class CancelFlag {
public:
    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    std::vector<FormPart> form;  // when not empty, the body is multipart/form-data
    std::string user_agent;      // sent unless a User-Agent header is given

    std::chrono::milliseconds connect_timeout{30'000};
    // A transfer slower than low_speed_bytes per second for low_speed_time ends with an
    // error; low_speed_bytes 0 turns the check off.
    long low_speed_bytes = 1;
    std::chrono::seconds low_speed_time{60};
    std::chrono::milliseconds total_timeout{0};  // 0: none

    int max_redirects = 10;  // 0: a redirect answer is returned as it is
    // Checked for the first address and every redirect target before it is contacted; its
    // error refuses the request. Unset: any http or https address.
    std::function<Result<void>(const url::Url&)> allow;
    std::shared_ptr<CancelFlag> cancel;
};

struct Head {
    int status = 0;
    std::string reason;
    Headers headers;
    std::string url;  // the final address, after redirects
};

struct Response : Head {
    std::string body;
};

// Parses an address the way the transfer will use it (libcurl's own parser, host in
// lower case and IDNA form), so the checked address is the one contacted. Only http and
// https are accepted.
struct ParsedUrl {
    url::Url url;
    std::string text;  // normalised
};
Result<ParsedUrl> parse_request_url(std::string_view text);

// A transfer whose body is read as it arrives. open() returns once the final answer's
// status and headers are in.
class Transfer {
public:
    static Result<std::unique_ptr<Transfer>> open(Request request);
    ~Transfer();  // cancels a transfer still running and waits for its thread
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    const Head& head() const;
    // Up to max bytes of the body; blocks until some arrive. An empty text is the end.
    Result<std::string> read(std::size_t max);
    void cancel();

    struct State;

private:
    Transfer(std::shared_ptr<State> state, std::thread thread);
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The whole answer in memory; a body longer than max_body fails the request.
Result<Response> fetch(Request request, std::size_t max_body = std::size_t(64) << 20);

}  // namespace vantle::http
