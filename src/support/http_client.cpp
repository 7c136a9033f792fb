/*
 * Runs each HTTP transfer on a thread of its own and lets the caller read the answer as it
 * arrives. The request is checked first on the caller's thread; the new thread then performs one
 * hop after another and decides on each redirect itself. libcurl's callbacks collect the headers
 * and body of a hop into a shared state, which the reader drains under its mutex and condition
 * variable. A full buffer holds the transfer back, and an empty one makes the reader wait.
 * Dropping the transfer cancels it and joins the thread.
 */
#include "support/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/guard.hpp"
#include "support/utf8.hpp"

namespace vantle::http {

namespace {

// Body bytes held for a reader that has not caught up; the transfer waits beyond this.
constexpr std::size_t kBufferCap = std::size_t(4) << 20;

// The characters are taken as unsigned because std::tolower is undefined for negative values,
// which bytes above 0x7F would be in a signed char.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one libcurl URL handle. get() copies the part into a std::string and frees libcurl's
// buffer, and gives nullopt for a part that is absent.
struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
        char* out = nullptr;
        if (curl_url_get(h, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
        std::string s(out);
        curl_free(out);
        return s;
    }
};

// Produces two views of one address: the split fields, which the allow check and the origin
// comparison use, and the text that is sent. Both come from the same parsed handle, so they cannot
// disagree about the host.
Result<ParsedUrl> from_handle(const UrlHandle& u, std::string_view original) {
    auto bad = [&] { return make_error("invalid URL: " + std::string(original)); };
    auto scheme = u.get(CURLUPART_SCHEME);
    if (!scheme) return bad();
    ParsedUrl out;
    out.url.scheme = utf8::ascii_lower(*scheme);
    if (out.url.scheme != "http" && out.url.scheme != "https")
        return make_error("URL scheme is not allowed: " + std::string(original));
    out.url.hierarchical = true;
    auto host = u.get(CURLUPART_HOST, CURLU_PUNYCODE);
    if (!host || host->empty()) return bad();
    std::string h = utf8::ascii_lower(*host);
    // An IPv6 host comes with brackets, and the field keeps it without them: "[::1]" becomes
    // "::1".
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    out.url.host = h;
    if (auto user = u.get(CURLUPART_USER)) out.url.userinfo = *user;
    if (auto pass = u.get(CURLUPART_PASSWORD)) out.url.userinfo += ":" + *pass;
    if (auto port = u.get(CURLUPART_PORT)) out.url.port = std::stoi(*port);
    out.url.path = u.get(CURLUPART_PATH).value_or("/");
    out.url.query = u.get(CURLUPART_QUERY).value_or("");
    // The fragment never leaves the machine, so the address sent and checked has none.
    curl_url_set(u.h, CURLUPART_FRAGMENT, nullptr, 0);
    auto text = u.get(CURLUPART_URL, CURLU_PUNYCODE);
    if (!text) return bad();
    out.text = *text;
    return out;
}

Result<ParsedUrl> resolve_location(const std::string& base, const std::string& location) {
    UrlHandle u;
    // Setting a second URL on the same handle resolves it against the first. With a base path of
    // /a/b, the location "c" gives /a/c, while a full address replaces the base.
    if (curl_url_set(u.h, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.h, CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return make_error("invalid redirect location: " + location);
    return from_handle(u, location);
}

// The scheme counts too, so a redirect from http to https on one host is a change of origin.
bool same_origin(const url::Url& a, const url::Url& b) {
    return a.scheme == b.scheme && a.host == b.host && a.effective_port() == b.effective_port();
}

// Text for messages: the address without its query, which may carry credentials.
std::string shown(const std::string& u) { return u.substr(0, u.find('?')); }

}  // namespace

// Checks a header before it becomes a line of the request. A line break inside a value would start
// another header, so control characters are refused; tab is the one exception.
Result<void> check_header(std::string_view name, std::string_view value) {
    static constexpr std::string_view token_extra = "!#$%&'*+-.^_`|~";
    if (name.empty()) return make_error("invalid header name: empty");
    for (unsigned char c : name)
        if (!(std::isalnum(c) || token_extra.find(char(c)) != std::string_view::npos))
            return make_error("invalid header name: " + std::string(name));
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return make_error("invalid header value for " + std::string(name));
    return {};
}

// The first match wins when a header occurs more than once.
std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

Result<ParsedUrl> parse_request_url(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return make_error("invalid URL: " + std::string(text));
    UrlHandle u;
    std::string s(text);
    if (curl_url_set(u.h, CURLUPART_URL, s.c_str(), 0) != CURLUE_OK) return make_error("invalid URL: " + s);
    return from_handle(u, text);
}

// ---- the transfer --------------------------------------------------------------------

struct Transfer::State {
    // Shared by the transfer's thread and the reader. The fields from head_ready to error are
    // guarded by mu, while req and first_url are set before the thread starts.
    Request req;
    std::shared_ptr<CancelFlag> cancel;
    std::string first_url;

    std::mutex mu;
    std::condition_variable cv;
    // Set under mu together with head. open() waits for it before it hands out a Transfer, which
    // is why head() can read without locking.
    bool head_ready = false;
    Head head;
    std::string buf;
    // How much of buf the reader has taken; the unread part is buf.size() - off bytes.
    std::size_t off = 0;
    bool finished = false;
    std::optional<Error> error;

    // Curl thread only: the answer of the current hop.
    ParsedUrl current;
    int hop_status = 0;
    std::string hop_reason;
    Headers hop_headers;
    bool hop_follow = false;  // a redirect that will be followed; its body is dropped
    std::optional<ParsedUrl> next;
    // A callback can only tell libcurl to stop, so the reason waits here for run() to pick up.
    std::optional<Error> hop_error;

    bool cancelled() const { return cancel->cancelled(); }

    // The first error is kept. finished stays false, so waiting code has to look at error as well.
    void fail(Error e) {
        std::lock_guard lock(mu);
        if (!error) error = std::move(e);
        cv.notify_all();
    }
};

namespace {

using State = Transfer::State;

bool redirect_status(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// The end of one answer's header block: either the final answer (published to readers)
// or a redirect to follow (checked here, before anything is sent to its target).
bool end_of_headers(State& s) {
    if (s.hop_status >= 100 && s.hop_status < 200) {
        // An interim answer (100 Continue): the real one follows.
        s.hop_status = 0;
        // Headers of the interim answer must not leak into those of the final one.
        s.hop_headers.clear();
        return true;
    }
    auto location = find_header(s.hop_headers, "Location");
    // With max_redirects at 0, or without a Location header, a redirect is treated as the final
    // answer and its body goes to the reader.
    if (redirect_status(s.hop_status) && location && s.req.max_redirects > 0) {
        s.hop_follow = true;
        auto target = resolve_location(s.current.text, *location);
        if (!target.ok()) {
            s.hop_error = std::move(target).error();
            // A false here makes on_header return 0, which differs from the size it was given, so
            // libcurl ends the hop.
            return false;
        }
        if (s.req.allow) {
            auto allowed = s.req.allow(target->url);
            if (!allowed.ok()) {
                s.hop_error = std::move(allowed).error();
                return false;
            }
        }
        s.next = std::move(target).value();
        return true;
    }
    std::lock_guard lock(s.mu);
    s.head.status = s.hop_status;
    s.head.reason = s.hop_reason;
    s.head.headers = std::move(s.hop_headers);
    s.head.url = s.current.text;
    s.head_ready = true;
    s.cv.notify_all();
    return true;
}

// libcurl calls these from C code, which no exception may cross: one that throws ends the
// transfer with its text.
template <class R, class F>
R guarded_callback(State& s, R abort, F&& body) {
    try {
        return body();
    } catch (...) {
        std::string text = support::current_exception_text();
        support::report_exception("http", text);
        s.hop_error = make_error("the transfer failed: " + text);
        return abort;
    }
}

std::size_t on_header_body(State& s, char* data, std::size_t size, std::size_t n);
std::size_t on_body_body(State& s, char* data, std::size_t size, std::size_t n);

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* self) {
    auto& s = *static_cast<State*>(self);
    return guarded_callback(s, std::size_t(0), [&] { return on_header_body(s, data, size, n); });
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* self) {
    auto& s = *static_cast<State*>(self);
    return guarded_callback(s, std::size_t(CURL_WRITEFUNC_ERROR),
                            [&] { return on_body_body(s, data, size, n); });
}

std::size_t on_header_body(State& s, char* data, std::size_t size, std::size_t n) {
    std::string_view line(data, size * n);
    // A status line begins a new answer on the same hop, so what an earlier one left is cleared.
    if (line.substr(0, 5) == "HTTP/") {
        s.hop_headers.clear();
        s.hop_follow = false;
        auto sp = line.find(' ');
        // For "HTTP/1.1 404 Not Found", sp is 8, the three characters after it give 404, and the
        // next space at 12 starts the reason. HTTP/2 has no reason text, which leaves it empty.
        s.hop_status =
            sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
        auto sp2 = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
        s.hop_reason = sp2 == std::string_view::npos ? "" : trim(line.substr(sp2 + 1));
        return size * n;
    }
    if (line == "\r\n" || line == "\n") return end_of_headers(s) ? size * n : 0;
    if ((line[0] == ' ' || line[0] == '\t') && !s.hop_headers.empty()) {
        s.hop_headers.back().value += " " + trim(line);  // a folded continuation line
        return size * n;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        s.hop_headers.push_back({trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
    return size * n;
}

std::size_t on_body_body(State& s, char* data, std::size_t size, std::size_t n) {
    std::size_t len = size * n;
    // The full length is returned although nothing is kept, because a smaller count would be taken
    // as a write error.
    if (s.hop_follow) return len;
    // The limit is tested before the block is added, so the buffer may pass it by one block:
    // 4194303 unread bytes still let 16384 more in. Waiting releases mu, which the reader needs to
    // make room.
    std::unique_lock lock(s.mu);
    // A reader that falls behind holds the transfer back (and with it the sender).
    while (s.buf.size() - s.off >= kBufferCap && !s.cancelled())
        s.cv.wait_for(lock, std::chrono::milliseconds(200));
    if (s.cancelled()) return CURL_WRITEFUNC_ERROR;
    // Read bytes are dropped only once they make up half of the buffer. Erasing after each small
    // read would shift the whole remainder every time.
    if (s.off > 0 && s.off >= s.buf.size() / 2) {
        s.buf.erase(0, s.off);
        s.off = 0;
    }
    s.buf.append(data, len);
    s.cv.notify_all();
    return len;
}

// A result other than 0 makes libcurl abort. It calls this even while no data moves, so a stalled
// transfer can be cancelled too.
int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<State*>(self)->cancelled() ? 1 : 0;
}

// Keeps the header list and the form alive as long as the handle, which only borrows them. All
// three cleanup calls accept null, so an early return is fine.
struct Easy {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    ~Easy() {
        curl_slist_free_all(headers);
        curl_mime_free(mime);
        curl_easy_cleanup(h);
    }
};

// Built once before the first hop; set_hop() attaches the same form again on each hop that has a
// body.
Result<void> build_form(Easy& e, const std::vector<FormPart>& form) {
    e.mime = curl_mime_init(e.h);
    for (const auto& p : form) {
        curl_mimepart* part = curl_mime_addpart(e.mime);
        curl_mime_name(part, p.name.c_str());
        if (!p.file.empty()) {
            if (curl_mime_filedata(part, p.file.c_str()) != CURLE_OK)
                return make_error("cannot read form file " + p.file.string());
        } else {
            curl_mime_data(part, p.data.data(), p.data.size());
        }
        // Must follow curl_mime_filedata, which sets the file's own base name as the name to send;
        // this one replaces it.
        if (!p.file_name.empty()) curl_mime_filename(part, p.file_name.c_str());
        if (!p.content_type.empty()) curl_mime_type(part, p.content_type.c_str());
    }
    curl_easy_setopt(e.h, CURLOPT_MIMEPOST, e.mime);
    return {};
}

// The request of one hop. A redirect may turn the method into GET (303, and 301/302 after
// a POST), which drops the body; a redirect to another origin drops the credentials.
struct HopRequest {
    std::string method;
    bool with_body = true;
    bool cross_origin = false;
};

// Prepares the handle for the next hop. The handle is reused, so whatever the hop before it set,
// such as its method or its headers, has to be set again or cleared here.
void set_hop(Easy& e, State& s, const HopRequest& hop) {
    const Request& r = s.req;
    curl_slist_free_all(e.headers);
    e.headers = nullptr;
    bool has_type = false, has_expect = false;
    for (const auto& h : r.headers) {
        if (hop.cross_origin && (iequals(h.name, "Authorization") || iequals(h.name, "Cookie"))) continue;
        bool body_header = iequals(h.name, "Content-Type") || iequals(h.name, "Content-Encoding") ||
                           iequals(h.name, "Content-Language") || iequals(h.name, "Content-Location");
        // Headers that describe a body are dropped along with it when a redirect has turned the
        // request into GET.
        if (!hop.with_body && body_header) continue;
        has_type |= iequals(h.name, "Content-Type");
        has_expect |= iequals(h.name, "Expect");
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        e.headers = curl_slist_append(e.headers, line.c_str());
    }
    // Nothing the caller did not ask for: no default form content type, no 100-continue.
    if (!has_type && r.form.empty()) e.headers = curl_slist_append(e.headers, "Content-Type:");
    // A name with a colon and nothing after it tells libcurl to leave out the header it would add
    // by itself.
    if (!has_expect) e.headers = curl_slist_append(e.headers, "Expect:");
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
    curl_easy_setopt(e.h, CURLOPT_URL, s.current.text.c_str());

    curl_easy_setopt(e.h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, nullptr);
    if (hop.method == "HEAD") {
        curl_easy_setopt(e.h, CURLOPT_NOBODY, 1L);
        return;
    }
    // Methods such as POST and PUT count as having a body even when it is empty, so an empty POST
    // goes out with length 0. An empty DELETE takes the branch without a body.
    bool body = hop.with_body && (!r.body.empty() || !r.form.empty() ||
                                  (hop.method != "GET" && hop.method != "DELETE" && hop.method != "OPTIONS"));
    if (!body) {
        curl_easy_setopt(e.h, CURLOPT_HTTPGET, 1L);
    } else if (!r.form.empty()) {
        curl_easy_setopt(e.h, CURLOPT_MIMEPOST, e.mime);
    } else {
        // The explicit size lets the body contain zero bytes. libcurl does not copy the data,
        // which lives in the state's request until the transfer is over.
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, r.body.data());
    }
    // CUSTOMREQUEST changes only the method word; how the body is sent was settled above. A GET
    // with a body is therefore set up as a POST and then renamed.
    if (hop.method != "GET" && hop.method != "POST")
        curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    else if (hop.method == "GET" && body) curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, "GET");
}

// The transfer's own thread: one curl_easy_perform per hop.
void run(std::shared_ptr<State> sp) {
    State& s = *sp;
    Easy e;
    if (e.h == nullptr) return s.fail(make_error("cannot start an HTTP transfer"));
    char errbuf[CURL_ERROR_SIZE] = {0};
    const Request& r = s.req;
    // Without this libcurl may use signals for timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the loop below, so that each target passes the allow check before
    // a connection to it is made.
    curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e.h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's own answer is not the server's
    curl_easy_setopt(e.h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e.h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, long(r.connect_timeout.count()));
    if (r.low_speed_bytes > 0) {
        curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_LIMIT, r.low_speed_bytes);
        curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_TIME, long(r.low_speed_time.count()));
    }
    // libcurl counts this limit for each curl_easy_perform call, so every hop starts with the full
    // time.
    if (r.total_timeout.count() > 0) curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, long(r.total_timeout.count()));
    if (!r.user_agent.empty() && !find_header(r.headers, "User-Agent"))
        curl_easy_setopt(e.h, CURLOPT_USERAGENT, r.user_agent.c_str());
    curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e.h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e.h, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, &s);
    // The progress callback runs only with this switched off, and cancellation depends on it.
    curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
    if (!r.form.empty()) {
        auto f = build_form(e, r.form);
        if (!f.ok()) return s.fail(std::move(f).error());
    }

    HopRequest hop{r.method, true, false};
    for (int hops = 0;; ++hops) {
        set_hop(e, s, hop);
        s.next.reset();
        s.hop_error.reset();
        errbuf[0] = 0;
        CURLcode rc = curl_easy_perform(e.h);
        // A cancelled or refused hop also comes back as a libcurl error, so the more exact reasons
        // are looked at before rc.
        if (s.cancelled()) return s.fail(make_error(std::string(kCancelled)));
        if (s.hop_error) return s.fail(std::move(*s.hop_error));
        if (rc != CURLE_OK) {
            std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
            return s.fail(
                make_error("error sending request for url (" + shown(s.current.text) + "): " + detail));
        }
        if (!s.next) break;
        // With max_redirects at 2, the redirects at hops 0 and 1 are followed, and a third one at
        // hops 2 fails because 3 > 2.
        if (hops + 1 > r.max_redirects)
            return s.fail(make_error("too many redirects: " + shown(s.first_url)));
        int status = s.hop_status;
        // With 307, 308 and the cases not named here, the method and body are sent again
        // unchanged.
        if ((status == 303 && hop.method != "HEAD") ||
            ((status == 301 || status == 302) && hop.method == "POST")) {
            hop.method = "GET";
            hop.with_body = false;
        }
        // Once set, this stays set: a chain that leaves the first origin and comes back does not
        // get the credentials again. The comparison needs the old address, so it comes before
        // current is replaced.
        hop.cross_origin = hop.cross_origin || !same_origin(s.current.url, s.next->url);
        s.current = std::move(*s.next);
    }
    std::lock_guard lock(s.mu);
    if (!s.head_ready) {
        s.error = make_error("no answer from " + shown(s.current.text));
    }
    // Set after the last body byte was added, so a reader that finds the buffer empty and this
    // true has had everything.
    s.finished = true;
    s.cv.notify_all();
}

// The transfer's state and the thread that runs it, which its Transfer joins.
struct Started {
    std::shared_ptr<State> state;
    std::thread thread;
};

// Everything that can be checked about the request is checked here, before a thread exists, so a
// bad request fails without network traffic.
Result<Started> start(Request request) {
    global_init();
    if (request.cancel && request.cancel->cancelled()) return make_error(std::string(kCancelled));
    auto first = VANTLE_TRY(parse_request_url(request.url));
    if (request.allow) VANTLE_TRY_VOID(request.allow(first.url));
    for (const auto& h : request.headers) VANTLE_TRY_VOID(check_header(h.name, h.value));
    VANTLE_TRY_VOID(check_header("User-Agent", request.user_agent));
    // Upper case is what the later comparisons expect: "head" has to become "HEAD" to be sent
    // without a body.
    for (char& c : request.method) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (request.method.empty()) request.method = "GET";
    for (unsigned char c : request.method)
        if (!std::isalpha(c)) return make_error("invalid HTTP method: " + request.method);
    auto s = std::make_shared<State>();
    // A flag is made when the caller gave none, so cancelled() never meets a null pointer.
    s->cancel = request.cancel ? request.cancel : std::make_shared<CancelFlag>();
    s->first_url = first.text;
    s->current = std::move(first);
    s->req = std::move(request);
    // The thread holds its own reference to the state. An exception leaving the thread function
    // would end the process, so it becomes the transfer's error.
    std::thread thread([s] {
        try {
            run(s);
        } catch (...) {
            std::string text = support::current_exception_text();
            support::report_exception("http", text);
            s->fail(make_error("the transfer failed: " + text));
        }
    });
    return Started{std::move(s), std::move(thread)};
}

}  // namespace

Transfer::Transfer(std::shared_ptr<State> state, std::thread thread)
    : state_(std::move(state)), thread_(std::move(thread)) {}

Transfer::~Transfer() {
    // Must come before the join: with a full buffer and no reader left, the thread would otherwise
    // not end.
    cancel();
    // A cancelled transfer stops at libcurl's next progress call or the next slice of its
    // wait for the reader.
    thread_.join();
}

// Blocks until the final answer's headers are in, with redirects already followed. A failure after
// that point comes out of read() instead.
Result<std::unique_ptr<Transfer>> Transfer::open(Request request) {
    auto started = VANTLE_TRY(start(std::move(request)));
    auto& s = started.state;
    std::unique_lock lock(s->mu);
    s->cv.wait(lock, [&] { return s->head_ready || s->error || s->finished; });
    if (!s->head_ready) {
        // The transfer's thread ends without a head.
        Error e = s->error ? *s->error : make_error("no answer");
        // The lock is given up before the join, so the thread is never waited for while mu is
        // held. Joining is required because destroying a joinable std::thread ends the process.
        lock.unlock();
        started.thread.join();
        return e;
    }
    lock.unlock();
    return std::unique_ptr<Transfer>(new Transfer(std::move(s), std::move(started.thread)));
}

const Head& Transfer::head() const { return state_->head; }

// Gives up to max bytes and blocks while none are there. An empty string means the end of the
// body, so max has to be greater than 0.
Result<std::string> Transfer::read(std::size_t max) {
    State& s = *state_;
    std::unique_lock lock(s.mu);
    for (;;) {
        // Buffered bytes come before any error, so the reader gets all that arrived ahead of a
        // failure.
        if (s.off < s.buf.size()) {
            std::size_t n = std::min(max, s.buf.size() - s.off);
            std::string out = s.buf.substr(s.off, n);
            s.off += n;
            // Wakes the transfer if it waits for room in the buffer.
            s.cv.notify_all();
            return out;
        }
        if (s.error) return *s.error;
        if (s.finished) return std::string();
        if (s.cancelled()) return make_error(std::string(kCancelled));
        // The wait is cut into slices because the caller may set its cancel flag without notifying
        // cv.
        s.cv.wait_for(lock, std::chrono::milliseconds(200));
    }
}

void Transfer::cancel() {
    // This is the flag from the request when one was given. The destructor comes through here too,
    // so the flag is set once the Transfer is gone, and start() refuses a request whose flag is
    // set.
    state_->cancel->cancel();
    std::lock_guard lock(state_->mu);
    state_->cv.notify_all();
}

Result<Response> fetch(Request request, std::size_t max_body) {
    auto t = VANTLE_TRY(Transfer::open(std::move(request)));
    Response out;
    static_cast<Head&>(out) = t->head();
    for (;;) {
        auto chunk = VANTLE_TRY(t->read(std::size_t(1) << 20));
        if (chunk.empty()) break;
        // Tested before the bytes are added: a body of exactly max_body passes. Returning here
        // destroys the transfer, which cancels the rest of the download.
        if (out.body.size() + chunk.size() > max_body)
            return make_error("response body exceeds " + std::to_string(max_body) + " bytes");
        out.body += chunk;
    }
    return out;
}

}  // namespace vantle::http
