// The shell application: its core operations (events, window queries), the app origin's
// scheme, automation and start-up, and the builder. The IPC entry, the navigation policy
// and the window builder are files of their own. GTK main thread throughout.
#include "shell/shell_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/thread_check.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/dialog_bridge.hpp"
#include "shell/embedded/embedded_files.hpp"
#include "shell/page_scripts.hpp"
#include "shell/scheme_response.hpp"
#include "support/app_dirs.hpp"
#include "support/hex.hpp"
#include "support/secret.hpp"
#include "support/url.hpp"

namespace vantle::shell {

namespace {

// handler is a number chosen by the page. event|listen answers with the same number, and the page
// sends it back as eventId to stop listening.
struct ListenArgs {
    std::string event;
    std::int64_t handler = 0;
};
struct UnlistenArgs {
    std::string event;
    std::int64_t event_id = 0;
};
struct EmitArgs {
    std::string event;
    // Optional because a page may emit without a payload; the emit closure then sends JSON null.
    std::optional<Json> payload;
};
struct EmitToArgs {
    std::string target;
    std::string event;
    std::optional<Json> payload;
};

}  // namespace
}  // namespace vantle::shell

// These specialisations have to stand outside vantle::shell, in a scope that encloses
// vantle::json, and before the first read_args call that needs them. That is why the namespaces
// are closed above and opened again below.
template <>
struct vantle::json::Record<vantle::shell::ListenArgs> {
    using A = vantle::shell::ListenArgs;
    static constexpr std::string_view name = "ListenArgs";
    static constexpr auto fields = std::make_tuple(field("event", &A::event), field("handler", &A::handler));
};
template <>
struct vantle::json::Record<vantle::shell::UnlistenArgs> {
    using A = vantle::shell::UnlistenArgs;
    static constexpr std::string_view name = "UnlistenArgs";
    // The page's key is eventId while the member is event_id; the string is what the JSON has to
    // carry.
    static constexpr auto fields = std::make_tuple(field("event", &A::event), field("eventId", &A::event_id));
};
template <>
struct vantle::json::Record<vantle::shell::EmitArgs> {
    using A = vantle::shell::EmitArgs;
    static constexpr std::string_view name = "EmitArgs";
    static constexpr auto fields = std::make_tuple(field("event", &A::event), field("payload", &A::payload));
};
template <>
struct vantle::json::Record<vantle::shell::EmitToArgs> {
    using A = vantle::shell::EmitToArgs;
    static constexpr std::string_view name = "EmitToArgs";
    static constexpr auto fields = std::make_tuple(field("target", &A::target), field("event", &A::event),
                                                   field("payload", &A::payload));
};

namespace vantle::shell {

namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kAssetScheme = "asset";
constexpr const char* kScopeFile = "persisted-scope.json";
// The loopback server's token file in the data folder.
constexpr const char* kTokenFile = "extension_token.txt";

// The policy with one more source for media: the loopback media server's origin.
std::string with_media_source(const std::string& policy, const std::string& source) {
    // The source goes in at the end of the media-src directive, before its semicolon or at the end
    // of the policy. With source S, "media-src 'self'; img-src data:" becomes "media-src 'self' S;
    // img-src data:". An empty source, or a policy without media-src, leaves the text as it was.
    if (source.empty()) return policy;
    auto at = policy.find("media-src ");
    if (at == std::string::npos) return policy;
    auto end = policy.find(';', at);
    if (end == std::string::npos) end = policy.size();
    return policy.substr(0, end) + " " + source + policy.substr(end);
}

// Events only the core sends; no page may emit them.
bool core_only_event(std::string_view name) {
    // Asked by the emit closure in add_core_ops() and not by deliver(), so native code that calls
    // deliver() can still send these names.
    return name == "extension-import" || name == "mcp-tool-call" || name == "transcribe-progress";
}

// The web-process extension lives in webext/ beside the executable (build and install
// trees alike); without it the page reads files over the IPC channel.
std::filesystem::path web_extension_dir() {
    // The error_code overloads turn a failed lookup into an empty path instead of an exception,
    // and run() takes an empty path to mean that no extension is to be loaded.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    auto dir = exe.parent_path() / "webext";
    return std::filesystem::exists(dir / "libvantle_webext.so", ec) ? dir : std::filesystem::path();
}

#ifdef VANTLE_AUTOMATION
// Searches depth first and stops at the first menu bar. gtk_container_get_children returns a list
// the caller frees, but the widgets in it still belong to their container, so only the list nodes
// are released.
GtkWidget* find_menu_bar(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* l = children; l != nullptr && found == nullptr; l = l->next)
        found = find_menu_bar(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
}

// {"shown": mapped with a height, "titles": [the submenu titles]}.
Json menu_bar_on_screen(GtkWidget* window) {
    Json out{{"shown", false}, {"titles", Json::array()}};
    GtkWidget* bar = find_menu_bar(window);
    if (bar == nullptr) return out;
    // A menu bar can be in the widget tree without being visible, so finding one is not enough: it
    // has to be mapped and to have been given a height. Unmapped items are left out of the titles
    // in the same way.
    out["shown"] = gtk_widget_get_mapped(bar) && gtk_widget_get_allocated_height(bar) > 0;
    GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* l = items; l != nullptr; l = l->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            out["titles"].push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
    g_list_free(items);
    return out;
}
#endif

// A folder the app may create and use: the nearest part of the path that exists is a folder.
Result<void> usable_folder(const std::filesystem::path& dir) {
    // Climbs from dir to its parents until something exists. If /a/f is a regular file and dir is
    // /a/f/x/y, then y and x both count as not found, /a/f is reached, and the error names it. If
    // /a is a folder and nothing below it exists, the walk ends at /a with success.
    std::error_code ec;
    for (auto p = dir; !p.empty(); p = p.parent_path()) {
        auto status = std::filesystem::status(p, ec);
        if (status.type() == std::filesystem::file_type::not_found) {
            // The root is its own parent, so without this test a root that is not found would keep
            // the loop going forever. A relative path ends instead when its parent becomes empty.
            if (p == p.parent_path()) break;
            continue;
        }
        if (status.type() == std::filesystem::file_type::directory) return {};
        return make_error("the folder " + dir.string() + " cannot be used: " + p.string() +
                          " is not a folder");
    }
    return make_error("the folder " + dir.string() + " cannot be used");
}

}  // namespace

// Decodes percent escapes once: "/a%20b" gives "/a b". GLib returns null for a malformed escape or
// an escaped NUL, which becomes an empty string here, so callers cannot tell a failure from empty
// input.
std::string uri_unescape(std::string_view s) {
    g_autofree char* out = g_uri_unescape_segment(s.data(), s.data() + s.size(), nullptr);
    return out ? std::string(out) : std::string();
}

// Accepts one or more ASCII letters, digits, '-', '/', ':' or '_'. "mcp-tool-call" passes; an
// empty name, a space or any byte of a non-ASCII character does not.
bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

// state is borrowed and has to outlive the application. Without a scope store from the builder the
// application makes one of its own, so scopes_ is never null.
ShellApp::ShellApp(app::AppContext context, ShellOptions options, std::vector<bridges::Bridge> page_bridges,
                   runtime::ManagedState* state, SetupStep setup, CommandHandler commands,
                   std::shared_ptr<bridges::ScopeStore> scopes)
    : context_(std::move(context)), options_(options), bridges_(std::move(page_bridges)), state_(state),
      setup_(std::move(setup)), commands_(std::move(commands)),
      scopes_(scopes ? std::move(scopes) : std::make_shared<bridges::ScopeStore>()) {
    const auto& id = context_.identifier;
    const auto& legacy = context_.legacy_identifier;
    data_dir_ = app_dirs::app_dir(g_get_user_data_dir(), id, legacy);
    cache_dir_ = app_dirs::app_dir(g_get_user_cache_dir(), id, legacy);
    config_dir_ = app_dirs::app_dir(g_get_user_config_dir(), id, legacy);
    // ops_ maps a full command name to an op: bridge "b" with op "x" is found as "plugin:b|x". The
    // values are pointers into bridges_, so neither that list nor a bridge's ops may change
    // afterwards. The core operations are entered last and win if a name is used twice.
    for (const auto& b : bridges_)
        for (const auto& op : b.ops) ops_["plugin:" + b.name + "|" + op.name] = &op;
    add_core_ops();
}

// ---- core operations: events and window queries ------------------------------------

void ShellApp::add_core_ops() {
    // Listeners are kept per window and per document, since one window may hold several documents
    // and each event message is addressed to one of them.
    core_ops_.push_back({"event|listen", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall& call) -> IpcResult {
                             auto a = VANTLE_TRY(bridges::read_args<ListenArgs>(call));
                             if (!valid_event_name(a.event))
                                 return make_error("invalid event name: " + a.event);
                             auto it = windows_.find(call.window);
                             if (it == windows_.end()) return make_error("window not found: " + call.window);
                             // The page side of deliver() drops a message whose doc is not its
                             // own, so a listener recorded without an id could never be reached.
                             if (call.doc.empty())
                                 return make_error("listen needs the calling document's id");
                             auto& docs = it->second->docs;
                             // The limit stops only a document that is not yet recorded; one
                             // already in the map can go on adding listeners when the window is
                             // full.
                             if (!docs.count(call.doc) && docs.size() >= kMaxListeningDocs)
                                 return make_error("too many documents listen in window " + call.window);
                             auto& state = docs[call.doc];
                             // ids remembers each pair of event and handler, and events is what
                             // deliver() counts. Adding to events only for a new pair keeps a
                             // repeated listen from being counted twice.
                             if (state.ids.insert({a.event, a.handler}).second) state.events.insert(a.event);
                             return IpcValue{Json(a.handler)};
                         })});
    core_ops_.push_back({"event|unlisten", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall& call) -> IpcResult {
                             // An unknown window, document or listener answers null like a
                             // successful removal, so a page may unlisten twice, or late, without
                             // an error.
                             auto a = VANTLE_TRY(bridges::read_args<UnlistenArgs>(call));
                             auto it = windows_.find(call.window);
                             if (it == windows_.end()) return null_result();
                             auto d = it->second->docs.find(call.doc);
                             if (d == it->second->docs.end()) return null_result();
                             if (d->second.ids.erase({a.event, a.event_id})) {
                                 // Mirrors the insert in event|listen. Erasing through the
                                 // iterator takes out one entry, whereas erasing by name would
                                 // take out every equal entry and silence the document's other
                                 // listeners for the event.
                                 auto l = d->second.events.find(a.event);
                                 if (l != d->second.events.end()) d->second.events.erase(l);
                             }
                             return null_result();
                         })});
    // Shared by event|emit and event|emit_to, which each hold a copy; it captures only this, so it
    // does not depend on the frame of add_core_ops(). The count from deliver() is dropped, so a
    // page gets null whether or not anyone was listening.
    auto emit = [this](const EmitArgs& a, std::optional<std::string> target) -> IpcResult {
        if (!valid_event_name(a.event)) return make_error("invalid event name: " + a.event);
        if (core_only_event(a.event)) return make_error("event " + a.event + " cannot be emitted by a page");
        deliver(target, a.event, json::dump(a.payload.value_or(Json(nullptr))));
        return null_result();
    };
    core_ops_.push_back({"event|emit", bridges::OpThread::Main,
                         bridges::sync_op([emit](const bridges::BridgeCall& call) -> IpcResult {
                             auto a = VANTLE_TRY(bridges::read_args<EmitArgs>(call));
                             return emit(a, std::nullopt);
                         })});
    core_ops_.push_back({"event|emit_to", bridges::OpThread::Main,
                         bridges::sync_op([emit](const bridges::BridgeCall& call) -> IpcResult {
                             auto a = VANTLE_TRY(bridges::read_args<EmitToArgs>(call));
                             // The target is a window label. A label that no window has reaches
                             // nobody and is not reported as an error.
                             return emit(EmitArgs{a.event, a.payload}, a.target);
                         })});
    core_ops_.push_back({"window|title", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall& call) -> IpcResult {
                             auto it = windows_.find(call.window);
                             if (it == windows_.end()) return make_error("window not found: " + call.window);
                             // GTK returns null for a window that has no title, and a std::string
                             // may not be built from null.
                             const char* t = gtk_window_get_title(GTK_WINDOW(it->second->gtk));
                             return IpcValue{Json(std::string(t ? t : ""))};
                         })});
    core_ops_.push_back({"window|internal_toggle_maximize", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall& call) -> IpcResult {
                             auto it = windows_.find(call.window);
                             if (it == windows_.end()) return make_error("window not found: " + call.window);
                             GtkWindow* w = GTK_WINDOW(it->second->gtk);
                             // GTK passes the request on to the window manager, so the answer may
                             // reach the page before the window has changed, or without any
                             // change.
                             if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
                             else gtk_window_maximize(w);
                             return null_result();
                         })});
#ifdef VANTLE_AUTOMATION
    // Test builds: the labels of the open windows.
    core_ops_.push_back({"window|e2e_labels", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall&) -> IpcResult {
                             Json labels = Json::array();
                             for (const auto& [label, w] : windows_) labels.push_back(label);
                             return IpcValue{labels};
                         })});
    // Test builds: what the window shows of its menu bar, as GTK laid it out.
    core_ops_.push_back({"window|e2e_menu_bar", bridges::OpThread::Main,
                         bridges::sync_op([this](const bridges::BridgeCall& call) -> IpcResult {
                             auto it = windows_.find(call.window);
                             if (it == windows_.end()) return make_error("window not found: " + call.window);
                             return IpcValue{menu_bar_on_screen(it->second->gtk)};
                         })});
#endif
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
    // Comes after the last push_back because ops_ keeps the elements' addresses, and growing the
    // list could move them. "event|listen" is entered as "plugin:event|listen", the same form the
    // bridges' operations use.
    for (const auto& op : core_ops_) ops_["plugin:" + op.name] = &op;
}

// ---- events ----------------------------------------------------------------------------

std::size_t ShellApp::deliver(const std::optional<std::string>& target, const std::string& event,
                              const std::string& payload) {
    VANTLE_ASSERT_MAIN_THREAD();
    // Counts listeners, not documents or windows: if one document has two listeners for the event
    // and another has one, the result is 3 although only two scripts are sent.
    std::size_t reached = 0;
    for (auto& [label, w] : windows_) {
        if (target && label != *target) continue;
        for (auto& [doc, state] : w->docs) {
            std::size_t n = state.events.count(event);
            if (n == 0) continue;
            reached += n;
            // Advances only when a message goes to this document, and across all event names, so
            // the seq values a document is sent follow each other without gaps.
            ++state.delivered;
            // The leading test makes the script do nothing in a page that has no __VANTLE_IPC__.
            // The page's deliver() compares the key first and then doc, so a script that lands
            // after the view has moved to another document is ignored. payload is pasted in as it
            // is and therefore has to be valid JSON already, while the other strings are quoted by
            // json::dump.
            std::string script = "window.__VANTLE_IPC__&&window.__VANTLE_IPC__.deliver(" +
                                 json::dump(Json(ipc_key_)) + ",{\"doc\":" + json::dump(Json(doc)) +
                                 ",\"seq\":" + std::to_string(state.delivered) +
                                 ",\"event\":" + json::dump(Json(event)) + ",\"payload\":" + payload + "})";
            // Nobody waits for the script or hears of its failure, so the count returned says how
            // many listeners were addressed, not how many ran.
            webkit_web_view_evaluate_javascript(w->view, script.data(), gssize(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    }
    return reached;
}

// ---- the app origin ----------------------------------------------------------------

void ShellApp::on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
    // WebKit calls this from C code, through which no C++ exception may pass. When guarded reports
    // that the handler did not complete, the request is still answered, so the page is not left
    // waiting.
    if (!support::guarded("shell", [&] { static_cast<ShellApp*>(self)->handle_app_scheme(request); }))
        finish_response(request, 500, "Internal Error", "text/plain; charset=utf-8");
}

void ShellApp::handle_app_scheme(WebKitURISchemeRequest* request) {
    VANTLE_ASSERT_MAIN_THREAD();
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The flag keeps the path encoded so that uri_unescape below is the only decoding. Otherwise
    // "%2541" would be decoded twice and end as "A" instead of "%41".
    g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
    // g_strcmp0 accepts a null host, so an address without one is also turned away. The request
    // ends as a load error rather than as a response with a status.
    if (!parsed || g_strcmp0(g_uri_get_host(parsed), context_.app_host.c_str()) != 0) {
        g_autoptr(GError) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, err);
        return;
    }
    serve_file(request, uri_unescape(g_uri_get_path(parsed)));
}

void ShellApp::on_asset_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* self = static_cast<ShellApp*>(self_ptr);
    // Remote pages get no file of the asset scope.
    Window* w = self->window_of(webkit_uri_scheme_request_get_web_view(request));
    // A view that belongs to none of the windows is refused as well: without its window there is
    // no telling whether it shows remote content.
    if (w == nullptr || w->remote_content != nullptr) {
        finish_response(request, 403, "Forbidden", "text/plain; charset=utf-8");
        return;
    }
    if (!support::guarded("asset",
                          [&] { serve_asset(request, *self->scopes_, self->context_.app_origin()); }))
        finish_response(request, 500, "Internal Error", "text/plain; charset=utf-8",
                        {{"Access-Control-Allow-Origin", self->context_.app_origin()}});
}

void ShellApp::serve_file(WebKitURISchemeRequest* request, const std::string& path) {
    VANTLE_ASSERT_MAIN_THREAD();
    const EmbeddedFile* file = find_embedded_file(path);
    if (file == nullptr) {
        finish_response(request, 404, "Not Found", "text/plain; charset=utf-8");
        return;
    }
    // The stream reads the embedded bytes in place. The null free function leaves them with their
    // owner, so they have to outlast the response.
    GInputStream* stream = g_memory_input_stream_new_from_data(file->data, gssize(file->size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(file->size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    std::string mime(file->mime);
    // Both flags are taken before the charset is appended, since "text/html; charset=utf-8" would
    // no longer equal "text/html". Other text types get the charset too, while "image/png" stays
    // as it is.
    bool html = mime == "text/html";
    bool script = mime == "text/javascript";
    if (html || mime.rfind("text/", 0) == 0) mime += "; charset=utf-8";
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", mime.c_str());
    // Pages get the policy; so do scripts, which is what governs a worker started from one.
    if (html || script) {
        soup_message_headers_append(h, "Content-Security-Policy", served_csp_.c_str());
    }
    // Under no-cache a stored copy may be kept but has to be checked with the source again before
    // it is reused.
    soup_message_headers_append(h, "Cache-Control", "no-cache");
    // Ownership of h passes to the response here, which is why only the response and the stream
    // are released at the end.
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- automation (test builds) --------------------------------------------------------

WebKitWebView* ShellApp::on_automation_create_view(WebKitAutomationSession*, gpointer self_ptr) {
    // Automation is given the main window's existing view instead of a new one, so tests drive the
    // page the application itself opened. Without a main window the answer is null.
    auto* self = static_cast<ShellApp*>(self_ptr);
    auto it = self->windows_.find("main");
    return it == self->windows_.end() ? nullptr : it->second->view;
}

void ShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* self = static_cast<ShellApp*>(self_ptr);
    // The session keeps its own reference to the info, so this one is released once it is set.
    // Only an automated run gets here, because run() connects the signal under
    // options_.automation.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context_.package_name.c_str());
    webkit_application_info_set_version(info, guint64(self->context_.version_major),
                                        guint64(self->context_.version_minor),
                                        guint64(self->context_.version_patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", VANTLE_GUARDED(on_automation_create_view, nullptr), self);
}

// ---- start-up --------------------------------------------------------------------------

void ShellApp::on_activate(GtkApplication*, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* self = static_cast<ShellApp*>(self_ptr);
    // A later activation brings the main window forward if it is still open and does nothing else.
    if (self->started_) {
        if (auto it = self->windows_.find("main"); it != self->windows_.end())
            gtk_window_present(GTK_WINDOW(it->second->gtk));
        return;
    }
    // Set before the work begins, so an activation that arrives while the start-up is under way
    // cannot start it a second time.
    self->started_ = true;
    // The activate callback has no result through which to report an error, so a failed start ends
    // the process here. _Exit skips destructors and exit handlers and need not flush stdio, hence
    // the explicit flush.
    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "[shell] 启动失败: %s\n", message.c_str());
        std::fflush(nullptr);
        std::_Exit(101);
    };
    // The main window has to exist before the menu actions and the setup step run, and it is shown
    // last, after setup has succeeded. An exception anywhere in between leaves ran false and ends
    // the process below.
    bool ran = support::guarded("shell", [&] {
        self->create_main_window();
        if (self->windows_.count("main") == 0) fail("无法创建主窗口");
        // The view is passed as a function, so it can be looked up when an action needs it instead
        // of being fixed at start-up.
        install_menu_actions(
            self->app_, [self] { return self->active_view(); }, self->context_);
        if (self->setup_) {
            auto r = self->setup_(*self);
            if (!r.ok()) fail(r.error().message);
        }
        // Only now: GTK 3 gives a window the application's menu bar when it is first shown.
        self->show_main_window();
    });
    if (!ran) fail("an exception ended the start-up");
}

Result<int> ShellApp::run() {
    // The calling thread is bound as the main thread before anything else, because the callbacks
    // registered below assert that they run on it.
    runtime::main_thread().bind_to_current();
    // gtk_init would end the process when there is no display; the checking form returns, so the
    // failure can go back to the caller as an error.
    if (!gtk_init_check(nullptr, nullptr))
        return make_error("event loop failed to start: cannot open a display");

    // The web processes end with a trap when a folder of theirs lies below a regular file (an
    // XDG variable that points at one): say so and do not start.
    for (const auto& dir : {data_dir_, cache_dir_, config_dir_}) {
        auto usable = usable_folder(dir);
        if (!usable.ok()) return make_error("event loop failed to start: " + usable.error().message);
    }
    // The scopes are configured and sealed before the media server starts, since that server's
    // check asks the same store. A failure in either step stops the start-up.
    bridges::ScopeDirs dirs{data_dir_, cache_dir_, g_get_home_dir()};
    auto configured =
        scopes_->configure(context_.access.fs_allow, context_.asset_scope, dirs, data_dir_ / kScopeFile);
    if (!configured.ok()) return make_error("event loop failed to start: " + configured.error().message);
    auto sealed = scopes_->seal({data_dir_ / kTokenFile});
    if (!sealed.ok()) return make_error("event loop failed to start: " + sealed.error().message);
    // The web view plays media only over http(s): audio and video go through a loopback
    // server with the asset scope's check, and only its origin joins media-src.
    auto media = bridges::MediaServer::start([scopes = scopes_](const std::filesystem::path& p) {
        return scopes->check(bridges::ScopeKind::Asset, p);
    });
    // A media server that does not start is reported but not fatal: media_ stays empty, the policy
    // gets no extra source, and the page sees an empty mediaBase.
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
    // These entries join the access list only in a run that automation drives. A test build
    // started in the ordinary way still has the operations in ops_, but not these entries.
    if (options_.automation) {
        context_.access.entries.push_back({"plugin:window|e2e_menu_bar", "main", true, {}, {}});
        context_.access.entries.push_back({"plugin:window|e2e_labels", "main", true, {}, {}});
        // The tests' fake answer pages are plain http on loopback.
        if (auto loopback = url::Pattern::parse("http://127.0.0.1/*"))
            context_.access.entries.push_back({"plugin:event|emit", "zhihu-fetch", false, *loopback, {}});
    }
#endif

    // A new key is drawn at every start: 32 random bytes become 64 hex digits. Hex needs no
    // escaping, which matters because the bootstrap script puts the key into its request address
    // unencoded. If no random bytes can be had, the application does not start.
    auto key = support::random_bytes(32);
    if (!key.ok()) return make_error("event loop failed to start: " + key.error().message);
    ipc_key_ = support::to_hex(*key);
    // Built only now because the script embeds both the key and the media server's address. The
    // bridges' scripts keep the order in which the bridges were added, and the bootstrap script
    // skips empty ones.
    std::vector<std::string> bridge_scripts;
    for (const auto& b : bridges_) bridge_scripts.push_back(b.page_script);
    page_scripts_ =
        ipc_bootstrap_script(context_.app_origin(), context_.main_window.label, options_.automation,
                             media_ ? media_->base() : "", ipc_key_, bridge_scripts);

    std::string data = (data_dir_ / "webview").string();
    std::string cache = (cache_dir_ / "webview").string();
    // The folders can be given only when the manager is created. The web context then holds its
    // own reference, so this one is released at once.
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    auto extension = web_extension_dir();
    // Without an extension the page's channel gets no file reader from it and the application
    // still starts. The pair is sent as origin first, key second, an order the extension has to
    // read it back in. It is set before any view exists, so the first web process already receives
    // it.
    if (!extension.empty()) {
        webkit_web_context_set_web_extensions_directory(web_context_, extension.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            web_context_, g_variant_new("(ss)", context_.app_origin().c_str(), ipc_key_.c_str()));
    }
    // WebKit requires the sandbox to be switched on before the first web process is created, so
    // this has to stay ahead of any view.
    webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Each of the three schemes is registered as secure, so its requests are not blocked as mixed
    // content, and as CORS-enabled, since the page's scheme differs from ipc and asset and its
    // requests to them are cross-origin. The callbacks get this as a bare pointer with no destroy
    // function, which relies on the application never being destroyed.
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
        g_signal_connect(web_context_, "automation-started", VANTLE_GUARDED(on_automation_started), this);
    }

    // Runs once the web context exists but before app_ is created, so a bridge's init can use the
    // former and not the latter. The first failure ends the start-up, and the error names the
    // bridge.
    for (auto& b : bridges_)
        if (b.init) {
            auto r = b.init(*this);
            if (!r.ok())
                return make_error("event loop failed to start: bridge " + b.name + ": " + r.error().message);
        }

    // With NON_UNIQUE every start is an instance of its own and never hands over to one that is
    // already running.
    app_ = gtk_application_new(context_.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
    // Blocks until the application quits; windows, menu and setup are made from on_activate inside
    // this call. The process's arguments are not passed on, so GTK parses none of them.
    exit_status_ = g_application_run(G_APPLICATION(app_), 0, nullptr);
    return exit_status_;
}

// ---- builder ---------------------------------------------------------------------------

struct ShellBuilder::Impl {
    std::vector<bridges::Bridge> page_bridges;
    // Stays here while the application uses it: run() passes its address and moves the other
    // members out.
    runtime::ManagedState state;
    SetupStep setup;
    CommandHandler commands;
    std::shared_ptr<bridges::ScopeStore> scopes;
};

ShellBuilder::ShellBuilder() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which only this file
// has.
ShellBuilder::~ShellBuilder() = default;

// The order of the calls is kept: it is the order in which the bridges' init functions and page
// scripts run. If two bridges produce the same full command name, the later one is used.
ShellBuilder& ShellBuilder::bridge(bridges::Bridge bridge) {
    impl_->page_bridges.push_back(std::move(bridge));
    return *this;
}
ShellBuilder& ShellBuilder::setup(SetupStep step) {
    // A second call replaces the earlier step; scopes() and command_handler() behave the same way.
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
// The application works on this same object, not a copy, so values added through the reference
// before run() are there when it starts.
runtime::ManagedState& ShellBuilder::state() { return impl_->state; }

// Ends the process with the same status, 101, as a failed start in on_activate.
void ShellBuilder::fatal(const std::string& message) {
    std::fprintf(stderr, "[shell] %s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(101);
}

// Good for one call, since the bridges, setup step, command handler and scopes are moved out. The
// builder must also outlive the application, which keeps a pointer to its state; run_with meets
// this by ending the process without leaving the frame that holds the builder.
Result<int> ShellBuilder::run(app::AppContext context, ShellOptions options) {
    // The application lives until the process ends; it is never destroyed.
    auto* keep = new std::shared_ptr<ShellApp>(std::make_shared<ShellApp>(
        std::move(context), options, std::move(impl_->page_bridges), &impl_->state, std::move(impl_->setup),
        std::move(impl_->commands), std::move(impl_->scopes)));
    return (*keep)->run();
}

}  // namespace vantle::shell
