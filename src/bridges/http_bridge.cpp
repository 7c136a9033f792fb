// The HTTP bridge: the page's requests made natively, within the command scope of the
// grant. fetch prepares a request (checked here), fetch_send sends it and answers with the
// status and headers, fetch_read_body hands the body over piece by piece, and the two
// cancel operations end a request or its body. Headers the page sets go out as they are.
#include <glib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "bridges/bridges.hpp"
#include "support/http_client.hpp"

namespace vantle::bridges {

using json::Json;

namespace {

struct FetchArgs {
    std::string method;
    std::string url;
    std::vector<std::vector<std::string>> headers;
    std::optional<std::string> body;
    std::optional<std::string> body_base64;
    std::optional<std::uint64_t> connect_timeout;
    std::optional<std::uint64_t> max_redirections;
};

}  // namespace
}  // namespace vantle::bridges

template <>
struct vantle::json::Record<vantle::bridges::FetchArgs> {
    using A = vantle::bridges::FetchArgs;
    static constexpr std::string_view name = "FetchArgs";
    static constexpr auto fields = std::make_tuple(
        field("method", &A::method), field("url", &A::url), field("headers", &A::headers),
        field("body", &A::body), field("bodyBase64", &A::body_base64),
        field("connectTimeout", &A::connect_timeout), field("maxRedirections", &A::max_redirections));
};

namespace vantle::bridges {

namespace {

constexpr std::size_t kChunk = std::size_t(4) << 20;
// A request or body the page neither reads nor cancels for this long is dropped.
constexpr auto kIdleLimit = std::chrono::minutes(10);

// Requests by resource id: first a prepared request, then the running transfer.
class Requests {
public:
    struct Entry {
        std::string window;
        std::optional<http::Request> pending;
        std::shared_ptr<http::CancelFlag> cancel;
        std::shared_ptr<http::Transfer> transfer;
        std::chrono::steady_clock::time_point touched;
    };

    std::uint64_t add(std::string window, http::Request request) {
        std::vector<std::shared_ptr<http::Transfer>> dropped;  // ended after the lock
        std::lock_guard lock(mu_);
        purge_locked(dropped);
        std::uint64_t id = ++next_;
        Entry& e = entries_[id];
        e.window = std::move(window);
        e.cancel = request.cancel;
        e.pending = std::move(request);
        e.touched = std::chrono::steady_clock::now();
        return id;
    }

    // The prepared request, taken out for sending.
    Result<http::Request> take_pending(const std::string& window, std::uint64_t id) {
        std::lock_guard lock(mu_);
        auto* e = find_locked(window, id);
        if (e == nullptr || !e->pending) return make_error("unknown request " + std::to_string(id));
        http::Request r = std::move(*e->pending);
        e->pending.reset();
        return r;
    }

    // The send finished: keep the transfer for its body, unless the request was cancelled
    // meanwhile.
    bool attach(const std::string& window, std::uint64_t id, std::shared_ptr<http::Transfer> t) {
        std::lock_guard lock(mu_);
        auto* e = find_locked(window, id);
        if (e == nullptr || e->cancel->cancelled()) return false;
        e->transfer = std::move(t);
        return true;
    }

    std::shared_ptr<http::Transfer> transfer(const std::string& window, std::uint64_t id) {
        std::lock_guard lock(mu_);
        auto* e = find_locked(window, id);
        return e ? e->transfer : nullptr;
    }

    void cancel(const std::string& window, std::uint64_t id) {
        // Dropped after the lock: a transfer's end waits for its thread.
        std::shared_ptr<http::Transfer> dropped;
        std::lock_guard lock(mu_);
        auto* e = find_locked(window, id);
        if (e == nullptr) return;
        e->cancel->cancel();
        if (e->transfer) e->transfer->cancel();
        // A send still waiting keeps its entry until it returns; anything else goes now.
        if (e->transfer || e->pending) {
            dropped = std::move(e->transfer);
            entries_.erase(id);
        }
    }

    void remove(std::uint64_t id) {
        std::lock_guard lock(mu_);
        entries_.erase(id);
    }

private:
    Entry* find_locked(const std::string& window, std::uint64_t id) {
        auto it = entries_.find(id);
        if (it == entries_.end() || it->second.window != window) return nullptr;
        it->second.touched = std::chrono::steady_clock::now();
        return &it->second;
    }
    void purge_locked(std::vector<std::shared_ptr<http::Transfer>>& dropped) {
        auto now = std::chrono::steady_clock::now();
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (now - it->second.touched > kIdleLimit &&
                !(it->second.pending == std::nullopt && !it->second.transfer)) {
                it->second.cancel->cancel();
                if (it->second.transfer) it->second.transfer->cancel();
                dropped.push_back(std::move(it->second.transfer));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mu_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t next_ = 0;
};

Result<std::string> decode_base64(const std::string& text) {
    for (unsigned char c : text)
        if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '='))
            return make_error("invalid request body encoding");
    gsize len = 0;
    guchar* data = g_base64_decode(text.c_str(), &len);
    std::string out(reinterpret_cast<const char*>(data), len);
    g_free(data);
    return out;
}

Result<http::Request> prepare(const BridgeCall& call, const FetchArgs& a) {
    const UrlScope* scope = call.access && call.scope ? call.access->command_scope(*call.scope) : nullptr;
    if (scope == nullptr) return make_error("no URL scope for this request");
    // Every address the request reaches, the first and each redirect target, must lie in
    // the scope; the check runs before anything is sent to it.
    auto allow = [scope = *scope](const url::Url& u) -> Result<void> {
        if (!scope.allows(u))
            return make_error("URL outside the allowed scope: " + u.scheme + "://" + u.host +
                              (u.port ? ":" + std::to_string(*u.port) : "") + u.path);
        return {};
    };
    auto parsed = VANTLE_TRY(http::parse_request_url(a.url));
    VANTLE_TRY_VOID(allow(parsed.url));

    http::Request r;
    r.method = a.method.empty() ? "GET" : a.method;
    r.url = parsed.text;
    for (const auto& h : a.headers) {
        if (h.size() != 2) return make_error("a header must be a name and a value");
        VANTLE_TRY_VOID(http::check_header(h[0], h[1]));
        r.headers.push_back({h[0], h[1]});
    }
    if (a.body_base64) r.body = VANTLE_TRY(decode_base64(*a.body_base64));
    else if (a.body) r.body = *a.body;
    if (a.connect_timeout)
        r.connect_timeout = std::chrono::milliseconds(std::max<std::uint64_t>(*a.connect_timeout, 1));
    if (a.max_redirections) r.max_redirects = int(std::min<std::uint64_t>(*a.max_redirections, 20));
    // The page keeps its own time limits; only connecting is bounded here.
    r.low_speed_bytes = 0;
    r.allow = std::move(allow);
    r.cancel = std::make_shared<http::CancelFlag>();
    return r;
}

}  // namespace

Bridge http_bridge() {
    Bridge b;
    b.name = "http";
    auto requests = std::make_shared<Requests>();

    b.ops.push_back({"fetch", OpThread::Worker, sync_op([requests](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<FetchArgs>(call));
                         auto r = VANTLE_TRY(prepare(call, a));
                         return IpcValue{Json(requests->add(call.window, std::move(r)))};
                     })});
    b.ops.push_back(
        {"fetch_send", OpThread::Blocking, sync_op([requests](const BridgeCall& call) -> IpcResult {
             auto a = VANTLE_TRY(read_args<ResourceArgs>(call));
             auto r = VANTLE_TRY(requests->take_pending(call.window, a.rid));
             auto cancel = r.cancel;
             auto t = http::Transfer::open(std::move(r));
             if (!t.ok() || cancel->cancelled()) {
                 requests->remove(a.rid);
                 if (cancel->cancelled()) return make_error(std::string(http::kCancelled));
                 return std::move(t).error();
             }
             std::shared_ptr<http::Transfer> transfer = std::move(t).value();
             const http::Head& head = transfer->head();
             Json headers = Json::array();
             for (const auto& h : head.headers) headers.push_back(Json::array({h.name, h.value}));
             Json out{{"status", head.status},
                      {"statusText", head.reason},
                      {"url", head.url},
                      {"headers", std::move(headers)},
                      {"rid", a.rid}};
             if (!requests->attach(call.window, a.rid, std::move(transfer)))
                 return make_error(std::string(http::kCancelled));
             return IpcValue{std::move(out)};
         })});
    b.ops.push_back(
        {"fetch_read_body", OpThread::Blocking, sync_op([requests](const BridgeCall& call) -> IpcResult {
             auto a = VANTLE_TRY(read_args<ResourceArgs>(call));
             auto t = requests->transfer(call.window, a.rid);
             if (!t) return make_error("unknown response body " + std::to_string(a.rid));
             auto chunk = t->read(kChunk);
             if (!chunk.ok() || chunk->empty()) requests->remove(a.rid);
             if (!chunk.ok()) return std::move(chunk).error();
             // An empty answer is the end of the body.
             return IpcValue{Bytes(chunk->begin(), chunk->end())};
         })});
    b.ops.push_back(
        {"fetch_cancel", OpThread::Worker, sync_op([requests](const BridgeCall& call) -> IpcResult {
             auto a = VANTLE_TRY(read_args<ResourceArgs>(call));
             requests->cancel(call.window, a.rid);
             return null_result();
         })});
    b.ops.push_back(
        {"fetch_cancel_body", OpThread::Worker, sync_op([requests](const BridgeCall& call) -> IpcResult {
             auto a = VANTLE_TRY(read_args<ResourceArgs>(call));
             requests->cancel(call.window, a.rid);
             return null_result();
         })});
    return b;
}

}  // namespace vantle::bridges
