// The GTK application, its windows, the app origin's scheme, the IPC entry and events.
// Every GTK and WebKit call in this file runs on the GTK main thread.
#include "shell/shell.hpp"

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <string>

#include "bridges/bridges.hpp"
#include "bridges/media_server.hpp"
#include "runtime/task_pool.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/dialog_bridge.hpp"
#include "shell/embedded/embedded_files.hpp"
#include "shell/main_queue.hpp"
#include "shell/menu.hpp"
#include "shell/page_scripts.hpp"
#include "shell/scheme_response.hpp"

namespace vantle::shell {

using json::Json;

namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kAssetScheme = "asset";
constexpr const char* kScopeFile = "persisted-scope.json";

// The policy with one more source for media: the loopback media server's origin.
std::string with_media_source(const std::string& policy, const std::string& source) {
    if (source.empty()) return policy;
    auto at = policy.find("media-src ");
    if (at == std::string::npos) return policy;
    auto end = policy.find(';', at);
    if (end == std::string::npos) end = policy.size();
    return policy.substr(0, end) + " " + source + policy.substr(end);
}

std::string uri_unescape(std::string_view s) {
    g_autofree char* out = g_uri_unescape_segment(s.data(), s.data() + s.size(), nullptr);
    return out ? std::string(out) : std::string();
}

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

// Events only the core sends; no page may emit them.
bool core_only_event(std::string_view name) {
    return name == "extension-import" || name == "mcp-tool-call" || name == "transcribe-progress";
}

std::filesystem::path join_dir(const char* base, const std::string& id) {
    return std::filesystem::path(base) / id;
}

// The web-process extension lives in webext/ beside the executable (build and install
// trees alike); without it the page reads files over the IPC channel.
std::filesystem::path web_extension_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    auto dir = exe.parent_path() / "webext";
    return std::filesystem::exists(dir / "libvantle_webext.so", ec) ? dir : std::filesystem::path();
}

}  // namespace

struct Window {
    std::string label;
    GtkWidget* gtk = nullptr;
    WebKitWebView* view = nullptr;
    // The document that last called in; events carry it so a reloaded page drops stale ones.
    std::string doc;
    std::multiset<std::string> listeners;  // event names with a listener in this doc
    std::set<std::pair<std::string, std::int64_t>> listener_ids;
    std::uint64_t delivered = 0;  // events sent to doc so far
};

class ShellApp final : public runtime::AppHandle,
                       public app::SetupTarget,
                       public std::enable_shared_from_this<ShellApp> {
public:
    ShellApp(app::AppContext context, ShellOptions options, std::vector<bridges::Bridge> page_bridges,
             runtime::ManagedState* state, SetupStep setup, CommandHandler commands,
             std::shared_ptr<bridges::ScopeStore> scopes)
        : context_(std::move(context)), options_(options), bridges_(std::move(page_bridges)), state_(state),
          setup_(std::move(setup)), commands_(std::move(commands)),
          scopes_(scopes ? std::move(scopes) : std::make_shared<bridges::ScopeStore>()) {
        data_dir_ = join_dir(g_get_user_data_dir(), context_.identifier);
        cache_dir_ = join_dir(g_get_user_cache_dir(), context_.identifier);
        config_dir_ = join_dir(g_get_user_config_dir(), context_.identifier);
        for (const auto& b : bridges_)
            for (const auto& op : b.ops) ops_["plugin:" + b.name + "|" + op.name] = &op;
        add_core_ops();
    }

    Result<int> run();

    // ---- AppHandle ---------------------------------------------------------------
    Result<std::size_t> emit_all(std::string_view event, const Json& payload) override {
        return emit(std::nullopt, event, payload);
    }
    Result<std::size_t> emit_to(std::string_view label, std::string_view event,
                                const Json& payload) override {
        return emit(std::string(label), event, payload);
    }
    Result<std::filesystem::path> data_dir() const override { return data_dir_; }
    Result<std::filesystem::path> cache_dir() const override { return cache_dir_; }
    Result<std::filesystem::path> config_dir() const override { return config_dir_; }
    runtime::ManagedState& state() override { return *state_; }
    // Any thread: the store guards itself and writes the widening through.
    Result<void> allow_asset_path(const std::filesystem::path& path, bool recursive) override {
        return scopes_->allow(bridges::ScopeKind::Asset, path, recursive);
    }
    bool window_exists(std::string_view label) override {
        return on_main<bool>([this, l = std::string(label)] { return windows_.count(l) > 0; })
            .value_or(false);
    }
    Result<void> close_window(std::string_view label) override {
        auto r = on_main<Result<void>>([this, l = std::string(label)]() -> Result<void> {
            auto it = windows_.find(l);
            if (it == windows_.end()) return make_error("window not found: " + l);
            gtk_window_close(GTK_WINDOW(it->second->gtk));
            return {};
        });
        if (!r) return make_error("the window event loop is not running");
        return *r;
    }
    Result<std::string> window_title(std::string_view label) override {
        auto r = on_main<Result<std::string>>([this, l = std::string(label)]() -> Result<std::string> {
            auto it = windows_.find(l);
            if (it == windows_.end()) return make_error("window not found: " + l);
            const char* t = gtk_window_get_title(GTK_WINDOW(it->second->gtk));
            return std::string(t ? t : "");
        });
        if (!r) return make_error("the window event loop is not running");
        return *r;
    }
    Result<void> create_webview_window(const runtime::WebviewWindowSpec&) override {
        return make_error("creating web-view windows is not available in this version");
    }

    // ---- SetupTarget -------------------------------------------------------------
    const app::AppContext& context() const override { return context_; }
    Result<void> set_app_menu(const std::vector<app::Submenu>& menu) override {
        auto model = build_menu_model(menu);
        if (!model.ok()) return std::move(model).error();
        gtk_application_set_menubar(app_, G_MENU_MODEL(model.value()));
        g_object_unref(model.value());
        return {};
    }
    runtime::AppHandlePtr handle() override { return shared_from_this(); }

    // Main thread.
    WebKitWebView* active_view() {
        GtkWindow* w = gtk_application_get_active_window(app_);
        for (auto& [label, win] : windows_)
            if (GTK_WINDOW(win->gtk) == w) return win->view;
        auto it = windows_.find("main");
        return it == windows_.end() ? nullptr : it->second->view;
    }
    GtkApplication* gtk_app() { return app_; }

private:
    template <class T, class F>
    std::optional<T> on_main(F&& fn) {
        if (g_main_context_is_owner(g_main_context_default())) return fn();
        auto promise = std::make_shared<std::promise<T>>();
        auto fut = promise->get_future();
        main_.post([promise, fn = std::forward<F>(fn)]() mutable { promise->set_value(fn()); });
        // The main thread never waits on workers, so this wait ends unless the loop is gone.
        if (fut.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
        return fut.get();
    }

    Result<std::size_t> emit(std::optional<std::string> target, std::string_view event, const Json& payload) {
        if (!valid_event_name(event)) return make_error("invalid event name: " + std::string(event));
        std::string payload_text = json::dump(payload);
        auto r = on_main<std::size_t>([this, target = std::move(target), ev = std::string(event),
                                       payload_text]() { return deliver(target, ev, payload_text); });
        if (!r) return make_error("the window event loop is not running");
        return *r;
    }

    // Main thread. Sends the event to every window (or the one named) that listens to it.
    std::size_t deliver(const std::optional<std::string>& target, const std::string& event,
                        const std::string& payload) {
        std::size_t reached = 0;
        for (auto& [label, w] : windows_) {
            if (target && label != *target) continue;
            std::size_t n = w->listeners.count(event);
            if (n == 0 || w->doc.empty()) continue;
            reached += n;
            ++w->delivered;
            std::string script =
                "window.__VANTLE_IPC__&&window.__VANTLE_IPC__.deliver({\"doc\":" + json::dump(Json(w->doc)) +
                ",\"seq\":" + std::to_string(w->delivered) + ",\"event\":" + json::dump(Json(event)) +
                ",\"payload\":" + payload + "})";
            webkit_web_view_evaluate_javascript(w->view, script.data(), gssize(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
        return reached;
    }

    void add_core_ops();
    void create_main_window();
    void handle_app_scheme(WebKitURISchemeRequest* request);
    void serve_file(WebKitURISchemeRequest* request, const std::string& path);
    void handle_ipc(WebKitURISchemeRequest* request);
    void finish_ipc(WebKitURISchemeRequest* request, const std::string& label, const std::string& doc,
                    const std::string& allow_origin, IpcResult result);
    Window* window_of(WebKitWebView* view) {
        for (auto& [label, w] : windows_)
            if (w->view == view) return w.get();
        return nullptr;
    }

    static void on_activate(GtkApplication*, gpointer self);
    static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_title_changed(GObject* view, GParamSpec*, gpointer window);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer);
    static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
    static void on_main_destroy(GtkWidget*, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

    void open_externally(const std::string& uri);

    app::AppContext context_;
    ShellOptions options_;
    std::vector<bridges::Bridge> bridges_;
    std::vector<bridges::BridgeOp> core_ops_;
    std::map<std::string, const bridges::BridgeOp*> ops_;
    runtime::ManagedState* state_;
    SetupStep setup_;
    CommandHandler commands_;
    std::filesystem::path data_dir_, cache_dir_, config_dir_;
    std::shared_ptr<bridges::ScopeStore> scopes_;
    std::shared_ptr<bridges::MediaServer> media_;
    std::string served_csp_;  // the configured policy plus the media server's origin

    GtkApplication* app_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    std::map<std::string, std::unique_ptr<Window>> windows_;  // main thread only
    MainQueue main_;
    std::string page_scripts_;
    bool started_ = false;
    int exit_status_ = 0;
};

// ---- core operations: events and window queries ------------------------------------

void ShellApp::add_core_ops() {
    auto payload_object = [](const bridges::BridgeCall& call) -> const Json* {
        if (!std::holds_alternative<Json>(call.payload)) return nullptr;
        const Json& j = std::get<Json>(call.payload);
        return j.is_object() ? &j : nullptr;
    };
    core_ops_.push_back(
        {"event|listen", bridges::OpThread::Main,
         bridges::sync_op([this, payload_object](const bridges::BridgeCall& call) -> IpcResult {
             const Json* args = payload_object(call);
             if (!args || !(*args)["event"].is_string() || !(*args)["handler"].is_number_integer())
                 return make_error("listen expects an event name and a handler id");
             std::string ev = (*args)["event"].get<std::string>();
             if (!valid_event_name(ev)) return make_error("invalid event name: " + ev);
             auto it = windows_.find(call.window);
             if (it == windows_.end()) return make_error("window not found: " + call.window);
             auto id = (*args)["handler"].get<std::int64_t>();
             if (it->second->listener_ids.insert({ev, id}).second) it->second->listeners.insert(ev);
             return IpcValue{Json(id)};
         })});
    core_ops_.push_back(
        {"event|unlisten", bridges::OpThread::Main,
         bridges::sync_op([this, payload_object](const bridges::BridgeCall& call) -> IpcResult {
             const Json* args = payload_object(call);
             if (!args || !(*args)["event"].is_string() || !(*args)["eventId"].is_number_integer())
                 return make_error("unlisten expects an event name and a handler id");
             std::string ev = (*args)["event"].get<std::string>();
             auto it = windows_.find(call.window);
             if (it == windows_.end()) return null_result();
             if (it->second->listener_ids.erase({ev, (*args)["eventId"].get<std::int64_t>()})) {
                 auto l = it->second->listeners.find(ev);
                 if (l != it->second->listeners.end()) it->second->listeners.erase(l);
             }
             return null_result();
         })});
    auto emit_op = [this, payload_object](bool to_target) {
        return bridges::sync_op(
            [this, payload_object, to_target](const bridges::BridgeCall& call) -> IpcResult {
                const Json* args = payload_object(call);
                if (!args || !(*args)["event"].is_string()) return make_error("emit expects an event name");
                std::string ev = (*args)["event"].get<std::string>();
                if (!valid_event_name(ev)) return make_error("invalid event name: " + ev);
                if (core_only_event(ev)) return make_error("event " + ev + " cannot be emitted by a page");
                // The fetch window reports its progress and nothing else.
                if (call.window == "zhihu-fetch" && ev != "zhihu-fetch-progress")
                    return make_error("event " + ev + " cannot be emitted from this window");
                Json payload = args->contains("payload") ? (*args)["payload"] : Json(nullptr);
                std::optional<std::string> target;
                if (to_target) {
                    if (!(*args)["target"].is_string()) return make_error("emit_to expects a target label");
                    target = (*args)["target"].get<std::string>();
                }
                deliver(target, ev, json::dump(payload));
                return null_result();
            });
    };
    core_ops_.push_back({"event|emit", bridges::OpThread::Main, emit_op(false)});
    core_ops_.push_back({"event|emit_to", bridges::OpThread::Main, emit_op(true)});
    core_ops_.push_back({"window|title", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall& call) -> IpcResult {
                             auto it = windows_.find(call.window);
                             if (it == windows_.end()) return make_error("window not found: " + call.window);
                             const char* t = gtk_window_get_title(GTK_WINDOW(it->second->gtk));
                             return IpcValue{Json(std::string(t ? t : ""))};
                         })});
    core_ops_.push_back({"window|internal_toggle_maximize", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall& call) -> IpcResult {
                             auto it = windows_.find(call.window);
                             if (it == windows_.end()) return make_error("window not found: " + call.window);
                             GtkWindow* w = GTK_WINDOW(it->second->gtk);
                             if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
                             else gtk_window_maximize(w);
                             return null_result();
                         })});
    core_ops_.push_back({"app|version", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall&) -> IpcResult {
                             return IpcValue{Json(context_.version)};
                         })});
    core_ops_.push_back({"app|name", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall&) -> IpcResult {
                             return IpcValue{Json(context_.product_name)};
                         })});
    core_ops_.push_back({"app|identifier", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall&) -> IpcResult {
                             return IpcValue{Json(context_.identifier)};
                         })});
    for (const auto& op : core_ops_) ops_["plugin:" + op.name] = &op;
}

// ---- the app origin ----------------------------------------------------------------

void ShellApp::on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<ShellApp*>(self)->handle_app_scheme(request);
}

void ShellApp::handle_app_scheme(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (!parsed || g_strcmp0(g_uri_get_host(parsed), context_.app_host.c_str()) != 0) {
        g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, err);
        return;
    }
    serve_file(request, uri_unescape(g_uri_get_path(parsed)));
}

void ShellApp::on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<ShellApp*>(self)->handle_ipc(request);
}

void ShellApp::on_asset_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    serve_asset(request, *self->scopes_, self->context_.app_origin());
}

void ShellApp::serve_file(WebKitURISchemeRequest* request, const std::string& path) {
    const EmbeddedFile* file = find_embedded_file(path);
    if (file == nullptr) {
        finish_response(request, 404, "Not Found", "text/plain; charset=utf-8");
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(file->data, gssize(file->size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(file->size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    std::string mime(file->mime);
    bool html = mime == "text/html";
    bool script = mime == "text/javascript";
    if (html || mime.rfind("text/", 0) == 0) mime += "; charset=utf-8";
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", mime.c_str());
    // Pages get the policy; so do scripts, which is what governs a worker started from one.
    if (html || script) {
        soup_message_headers_append(h, "Content-Security-Policy", served_csp_.c_str());
    }
    soup_message_headers_append(h, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- the IPC entry -------------------------------------------------------------------

void ShellApp::handle_ipc(WebKitURISchemeRequest* request) {
    // Calls come as CORS "simple" POSTs to ipc://localhost/<name>?doc=<id>[&bytes=1], so no
    // preflight is needed, and the browser always sets Origin on them. The shell decides who
    // is calling from that header and the web view: sandboxed frames send "null", foreign
    // pages their own origin.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    g_autoptr(GUri) parsed =
        g_uri_parse(uri, GUriFlags(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY), nullptr);
    Window* w = window_of(webkit_uri_scheme_request_get_web_view(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin_header = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (parsed == nullptr || w == nullptr || g_strcmp0(method, "POST") != 0 || origin_header == nullptr) {
        finish_response(request, 403, "IPC call refused: unknown caller", "text/plain; charset=utf-8");
        return;
    }
    const char* raw_path = g_uri_get_path(parsed);
    std::string name = uri_unescape(raw_path[0] == '/' ? raw_path + 1 : raw_path);
    std::string doc;
    bool bytes_payload = false;
    if (const char* query = g_uri_get_query(parsed)) {
        g_autoptr(GHashTable) params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
        if (params) {
            if (auto* d = static_cast<const char*>(g_hash_table_lookup(params, "doc"))) doc = d;
            bytes_payload = g_hash_table_contains(params, "bytes");
        }
    }
    bridges::CallerOrigin origin;
    origin.local = context_.app_origin() == origin_header;
    if (!origin.local) origin.url = origin_header;
    if (origin.local && !doc.empty() && doc != w->doc) {
        // A new document: the old one's listeners and event count are gone with it.
        w->doc = doc;
        w->listeners.clear();
        w->listener_ids.clear();
        w->delivered = 0;
    }
    std::string allow_origin = origin.local ? context_.app_origin() : "";

    // Read the body: JSON text, or raw bytes for a bytes payload.
    std::string body;
    if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
        char buf[65536];
        for (;;) {
            gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
            if (n <= 0) break;
            body.append(buf, std::size_t(n));
        }
        g_object_unref(in);
    }
    CallPayload payload;
    if (bytes_payload) {
        payload = Bytes(body.begin(), body.end());
    } else if (body.empty()) {
        payload = Json::object();
    } else {
        auto value = json::parse(body);
        if (!value.ok()) {
            finish_response(request, 400, "invalid IPC payload: " + value.error().message,
                            "text/plain; charset=utf-8", {{"Access-Control-Allow-Origin", allow_origin}});
            return;
        }
        payload = std::move(value).value();
    }

    g_object_ref(request);
    std::string label = w->label;
    auto self = shared_from_this();
    Reply reply = [self, request, label, doc, allow_origin](IpcResult result) {
        self->main_.post([self, request, label, doc, allow_origin, result = std::move(result)]() mutable {
            self->finish_ipc(request, label, doc, allow_origin, std::move(result));
            g_object_unref(request);
        });
    };

    if (name.rfind("plugin:", 0) == 0) {
        bridges::AccessDecision decision = context_.access.check(label, origin, name);
        if (!decision.allowed) {
            reply(make_error(name + " not allowed on window " + label));
            return;
        }
        auto op = ops_.find(name);
        if (op == ops_.end()) {
            reply(make_error("Command " + name + " not found"));
            return;
        }
        bridges::BridgeCall call{label, origin, decision.scope, std::move(payload), self, &context_.access};
        const bridges::BridgeOp* bop = op->second;
        switch (bop->thread) {
            case bridges::OpThread::Main:
                bop->run(std::move(call), reply);
                break;
            case bridges::OpThread::Worker:
                runtime::tasks().spawn(
                    [bop, call = std::move(call), reply]() mutable { bop->run(std::move(call), reply); });
                break;
            case bridges::OpThread::Blocking:
                runtime::blocking().spawn(
                    [bop, call = std::move(call), reply]() mutable { bop->run(std::move(call), reply); });
                break;
        }
        return;
    }

    // The system's own commands: only the application's own pages in the window "main".
    if (!origin.local || label != "main") {
        reply(make_error("Command " + name + " not allowed from this page"));
        return;
    }
    if (!commands_ || !commands_(name, std::move(payload), self, reply))
        reply(make_error("Command " + name + " not found"));
}

void ShellApp::finish_ipc(WebKitURISchemeRequest* request, const std::string& label, const std::string& doc,
                          const std::string& allow_origin, IpcResult result) {
    std::string seq = "0";
    auto it = windows_.find(label);
    if (it != windows_.end() && it->second->doc == doc) seq = std::to_string(it->second->delivered);
    std::vector<std::pair<std::string, std::string>> headers = {{"X-Vantle-Seq", seq}};
    // Only the app's own pages may read answers.
    if (!allow_origin.empty()) {
        headers.push_back({"Access-Control-Allow-Origin", allow_origin});
        headers.push_back({"Access-Control-Expose-Headers", "X-Vantle-Seq"});
    }
    if (!result.ok()) {
        finish_response(request, 400, result.error().message, "text/plain; charset=utf-8", headers);
        return;
    }
    auto& value = result.value();
    if (auto* j = std::get_if<Json>(&value))
        finish_response(request, 200, json::dump(*j), "application/json", headers);
    else if (auto* raw = std::get_if<RawJson>(&value))
        finish_response(request, 200, std::move(raw->text), "application/json", headers);
    else {
        auto& bytes = std::get<Bytes>(value);
        finish_response(request, 200, std::string(bytes.begin(), bytes.end()), "application/octet-stream",
                        headers);
    }
}

// ---- windows -------------------------------------------------------------------------

void ShellApp::on_title_changed(GObject* view, GParamSpec*, gpointer window) {
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

void ShellApp::open_externally(const std::string& uri) {
    auto r = bridges::open_in_default_app(uri, context_.access.opener_scope);
    if (!r.ok()) std::fprintf(stderr, "[shell] 无法打开链接: %s\n", r.error().message.c_str());
}

gboolean ShellApp::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(req);
    std::string app_prefix = self->context_.app_origin() + "/";
    bool user_link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    auto external_scheme = [&] {
        return g_str_has_prefix(uri.c_str(), "http:") || g_str_has_prefix(uri.c_str(), "https:") ||
               g_str_has_prefix(uri.c_str(), "mailto:") || g_str_has_prefix(uri.c_str(), "tel:");
    };
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No page opens windows of its own; a link meant for a new window goes to the browser.
        if (user_link && external_scheme()) self->open_externally(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    Window* w = self->window_of(view);
    if (w == nullptr || w->label != "main") return FALSE;  // other windows keep their own rules
    if (uri.rfind(app_prefix, 0) == 0 || uri == self->context_.app_origin() ||
        g_str_has_prefix(uri.c_str(), "blob:") || uri == "about:blank" || uri == "about:srcdoc") {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The loopback player is shown in a frame of the page.
    if (g_str_has_prefix(uri.c_str(), "http://127.0.0.1:1787")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (user_link && external_scheme()) self->open_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* ShellApp::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void ShellApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<ShellApp*>(self_ptr);
    if (Window* w = self->window_of(view)) {
        w->doc.clear();
        w->listeners.clear();
        w->listener_ids.clear();
        w->delivered = 0;
    }
}

// The web-process extension asks for a file of the page's fs scope: it gets an open
// descriptor, under the same grant and scope check as "plugin:fs|read_file".
gboolean ShellApp::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    if (g_strcmp0(webkit_user_message_get_name(message), "vantle:read-file") != 0) return FALSE;
    auto refuse = [&](const std::string& text) {
        webkit_user_message_send_reply(
            message, webkit_user_message_new("vantle:error", g_variant_new_string(text.c_str())));
        return TRUE;
    };
    Window* w = self->window_of(view);
    const char* uri = webkit_web_view_get_uri(view);
    std::string app_prefix = self->context_.app_origin() + "/";
    bridges::CallerOrigin local{true, ""};
    if (w == nullptr || uri == nullptr || std::string(uri).rfind(app_prefix, 0) != 0 ||
        !self->context_.access.check(w->label, local, "plugin:fs|read_file").allowed)
        return refuse("plugin:fs|read_file not allowed on this page");
    GVariant* params = webkit_user_message_get_parameters(message);
    if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE_STRING))
        return refuse("expected a path");
    auto fd = bridges::open_for_reading(*self->scopes_, g_variant_get_string(params, nullptr));
    if (!fd.ok()) return refuse(fd.error().message);
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd.value(), 1);  // takes the descriptor
    webkit_user_message_send_reply(message,
                                   webkit_user_message_new_with_fd_list("vantle:file", nullptr, fds));
    g_object_unref(fds);
    return TRUE;
}

void ShellApp::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer) {
    std::fprintf(stderr, "[shell] 页面进程意外结束（%d），正在重新载入\n", int(reason));
    webkit_web_view_reload(view);
}

void ShellApp::on_main_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    self->windows_.erase("main");
    // Closing the main window quits, whatever other window is still open.
    g_application_quit(G_APPLICATION(self->app_));
}

void ShellApp::create_main_window() {
    const auto& cfg = context_.main_window;
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(page_scripts_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "user-content-manager", ucm, "is-controlled-by-automation",
                                              gboolean(options_.automation), nullptr));
    g_object_unref(ucm);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, options_.automation);
    // Test runs keep the console in the app output, next to a failing test's screenshot.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    GtkWidget* window = gtk_application_window_new(app_);
    g_object_set_data_full(G_OBJECT(window), "vantle-label", g_strdup(cfg.label.c_str()), g_free);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    gtk_window_set_title(GTK_WINDOW(window), cfg.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), cfg.width, cfg.height);
    gtk_window_set_resizable(GTK_WINDOW(window), cfg.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), cfg.decorations);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    auto w = std::make_unique<Window>();
    w->label = cfg.label;
    w->gtk = window;
    w->view = view;
    windows_[cfg.label] = std::move(w);

    g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_main_destroy), this);

    std::string entry = context_.app_origin() + cfg.entry;
    webkit_web_view_load_uri(view, entry.c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

// ---- automation (test builds) --------------------------------------------------------

WebKitWebView* ShellApp::on_automation_create_view(WebKitAutomationSession*, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    auto it = self->windows_.find("main");
    return it == self->windows_.end() ? nullptr : it->second->view;
}

void ShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context_.package_name.c_str());
    webkit_application_info_set_version(info, guint64(self->context_.version_major),
                                        guint64(self->context_.version_minor),
                                        guint64(self->context_.version_patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

// ---- start-up --------------------------------------------------------------------------

void ShellApp::on_activate(GtkApplication*, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    if (self->started_) {
        if (auto it = self->windows_.find("main"); it != self->windows_.end())
            gtk_window_present(GTK_WINDOW(it->second->gtk));
        return;
    }
    self->started_ = true;
    self->create_main_window();
    if (self->windows_.count("main") == 0) {
        std::fprintf(stderr, "[shell] 无法创建主窗口\n");
        std::fflush(nullptr);
        std::_Exit(101);
    }
    install_menu_actions(
        self->app_, [self] { return self->active_view(); }, self->context_);
    if (self->setup_) {
        auto r = self->setup_(*self);
        if (!r.ok()) {
            std::fprintf(stderr, "[shell] 启动失败: %s\n", r.error().message.c_str());
            std::fflush(nullptr);
            std::_Exit(101);
        }
    }
}

Result<int> ShellApp::run() {
    if (!gtk_init_check(nullptr, nullptr))
        return make_error("event loop failed to start: cannot open a display");

    bridges::ScopeDirs dirs{data_dir_, cache_dir_, g_get_home_dir()};
    auto configured =
        scopes_->configure(context_.access.fs_allow, context_.asset_scope, dirs, data_dir_ / kScopeFile);
    if (!configured.ok()) return make_error("event loop failed to start: " + configured.error().message);
    // The web view plays media only over http(s): audio and video go through a loopback
    // server with the asset scope's check, and only its origin joins media-src.
    auto media = bridges::MediaServer::start([scopes = scopes_](const std::filesystem::path& p) {
        return scopes->check(bridges::ScopeKind::Asset, p);
    });
    if (media.ok()) media_ = media.value();
    else std::fprintf(stderr, "[shell] 媒体服务无法启动: %s\n", media.error().message.c_str());
#ifdef VANTLE_DEVELOPMENT
    served_csp_ = with_media_source(context_.csp_development, media_ ? media_->origin() : "");
#else
    served_csp_ = with_media_source(context_.csp, media_ ? media_->origin() : "");
#endif
#ifdef VANTLE_AUTOMATION
    if (options_.automation)
        for (const auto& op : dialog_automation_ops())
            context_.access.entries.push_back({op, "main", true, {}, {}});
#endif

    page_scripts_ = ipc_bootstrap_script(context_.app_origin(), context_.main_window.label,
                                         options_.automation, media_ ? media_->base() : "");
    for (const auto& b : bridges_) page_scripts_ += "\n" + b.page_script;

    std::string data = (data_dir_ / "webview").string();
    std::string cache = (cache_dir_ / "webview").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    auto extension = web_extension_dir();
    if (!extension.empty()) {
        webkit_web_context_set_web_extensions_directory(web_context_, extension.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            web_context_, g_variant_new_string(context_.app_origin().c_str()));
    }
    webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, context_.app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context_.app_scheme.c_str());
    webkit_web_context_register_uri_scheme(web_context_, context_.app_scheme.c_str(),
                                           &ShellApp::on_app_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
    webkit_web_context_register_uri_scheme(web_context_, kIpcScheme, &ShellApp::on_ipc_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
    webkit_web_context_register_uri_scheme(web_context_, kAssetScheme, &ShellApp::on_asset_scheme, this,
                                           nullptr);
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(web_context_, TRUE);
        g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    for (auto& b : bridges_)
        if (b.init) {
            auto r = b.init(*this);
            if (!r.ok())
                return make_error("event loop failed to start: bridge " + b.name + ": " + r.error().message);
        }

    app_ = gtk_application_new(context_.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
    exit_status_ = g_application_run(G_APPLICATION(app_), 0, nullptr);
    return exit_status_;
}

// ---- builder ---------------------------------------------------------------------------

struct ShellBuilder::Impl {
    std::vector<bridges::Bridge> page_bridges;
    runtime::ManagedState state;
    SetupStep setup;
    CommandHandler commands;
    std::shared_ptr<bridges::ScopeStore> scopes;
};

ShellBuilder::ShellBuilder() : impl_(std::make_unique<Impl>()) {}
ShellBuilder::~ShellBuilder() = default;

ShellBuilder& ShellBuilder::bridge(bridges::Bridge bridge) {
    impl_->page_bridges.push_back(std::move(bridge));
    return *this;
}
ShellBuilder& ShellBuilder::setup(SetupStep step) {
    impl_->setup = std::move(step);
    return *this;
}
ShellBuilder& ShellBuilder::scopes(std::shared_ptr<bridges::ScopeStore> scopes) {
    impl_->scopes = std::move(scopes);
    return *this;
}
ShellBuilder& ShellBuilder::command_handler(CommandHandler handler) {
    impl_->commands = std::move(handler);
    return *this;
}
runtime::ManagedState& ShellBuilder::state() { return impl_->state; }

void ShellBuilder::fatal(const std::string& message) {
    std::fprintf(stderr, "[shell] %s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(101);
}

Result<int> ShellBuilder::run(app::AppContext context, ShellOptions options) {
    // The application lives until the process ends; it is never destroyed.
    auto* keep = new std::shared_ptr<ShellApp>(std::make_shared<ShellApp>(
        std::move(context), options, std::move(impl_->page_bridges), &impl_->state, std::move(impl_->setup),
        std::move(impl_->commands), std::move(impl_->scopes)));
    return (*keep)->run();
}

}  // namespace vantle::shell
