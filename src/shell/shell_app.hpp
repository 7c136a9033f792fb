// The shell application as its own files see it (shell.cpp, ipc_entry.cpp,
// navigation_policy.cpp, window_builder.cpp); nothing outside src/shell includes it.
// Every GTK and WebKit call of these files runs on the GTK main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "app/setup_app.hpp"
#include "bridges/bridge.hpp"
#include "bridges/media_server.hpp"
#include "bridges/scope_store.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/managed_state.hpp"
#include "runtime/thread_check.hpp"
#include "shell/main_queue.hpp"
#include "shell/menu.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/page_channel.hpp"
#include "shell/shell.hpp"
#include "shell/signal_guard.hpp"

namespace vantle::shell {

using json::Json;

// A URI path segment with its %-escapes decoded; empty when it does not decode.
std::string uri_unescape(std::string_view s);
// Event names are letters, digits and "-/:_".
bool valid_event_name(std::string_view name);

// The listeners one document of a window registered.
struct DocListeners {
    std::multiset<std::string> events;  // event names, once per listener
    std::set<std::pair<std::string, std::int64_t>> ids;
    std::uint64_t delivered = 0;  // events sent to this document so far
};

struct PreparedAnswer;

struct Window {
    std::string label;
    runtime::WindowId id = 0;
    GtkWidget* gtk = nullptr;
    WebKitWebView* view = nullptr;
    // A window on remote pages (the answer-fetch window): its own content manager, which
    // holds its page script and progress handler, and no command bridge.
    WebKitUserContentManager* remote_content = nullptr;
    // By the id the calling document gives, since the top document was last replaced (a
    // committed main-frame load clears it). Events are evaluated in the top frame, whose
    // script drops those for another id, so a frame calling in with an id of its own can
    // neither reach nor reset the top document's listeners.
    std::map<std::string, DocListeners> docs;
    // The app page's channel to the IPC entry, once its web-process extension asked for it.
    std::shared_ptr<PageChannel> channel;
};

// More documents than a page ever has at once; a caller that invents ids gets no more.
inline constexpr std::size_t kMaxListeningDocs = 16;

class ShellApp final : public runtime::AppHandle,
                       public app::SetupTarget,
                       public std::enable_shared_from_this<ShellApp> {
public:
    ShellApp(app::AppContext context, ShellOptions options, std::vector<bridges::Bridge> page_bridges,
             runtime::ManagedState* state, SetupStep setup, CommandHandler commands,
             std::shared_ptr<bridges::ScopeStore> scopes);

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
    std::optional<std::filesystem::path> knowledge_base_folder() const override {
        return scopes_->knowledge_base_folder();
    }
    bool window_exists(std::string_view label) override {
        return on_main<bool>([this, l = std::string(label)] { return windows_.count(l) > 0; })
            .value_or(false);
    }
    Result<void> close_window(std::string_view label) override {
        auto r = on_main<Result<void>>([this, l = std::string(label)]() -> Result<void> {
            auto it = windows_.find(l);
            if (it == windows_.end()) return make_error("window not found: " + l);
            if (it->second->remote_content) destroy_remote_window(it->second->id);
            else gtk_window_close(GTK_WINDOW(it->second->gtk));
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
    Result<runtime::WindowId> create_webview_window(const runtime::WebviewWindowSpec& spec) override {
        auto r = on_main<Result<runtime::WindowId>>([this, spec] { return create_remote_window(spec); });
        if (!r) return make_error("the window event loop is not running");
        return *r;
    }
    Result<void> close_window(runtime::WindowId id) override {
        auto r = on_main<Result<void>>([this, id]() -> Result<void> {
            Window* w = window_by_id(id);
            if (w == nullptr) return make_error("window not found: " + std::to_string(id));
            if (w->remote_content) destroy_remote_window(id);
            else gtk_window_close(GTK_WINDOW(w->gtk));
            return {};
        });
        if (!r) return make_error("the window event loop is not running");
        return *r;
    }
    Result<std::string> window_title(runtime::WindowId id) override {
        auto r = on_main<Result<std::string>>([this, id]() -> Result<std::string> {
            Window* w = window_by_id(id);
            if (w == nullptr) return make_error("window not found: " + std::to_string(id));
            const char* t = gtk_window_get_title(GTK_WINDOW(w->gtk));
            return std::string(t ? t : "");
        });
        if (!r) return make_error("the window event loop is not running");
        return *r;
    }

    // ---- SetupTarget -------------------------------------------------------------
    const app::AppContext& context() const override { return context_; }
    Result<void> set_app_menu(const std::vector<app::Submenu>& menu) override {
        VANTLE_ASSERT_MAIN_THREAD();
        auto model = build_menu_model(menu);
        if (!model.ok()) return std::move(model).error();
        gtk_application_set_menubar(app_, G_MENU_MODEL(model.value()));
        g_object_unref(model.value());
        return {};
    }
    runtime::AppHandlePtr handle() override { return shared_from_this(); }

    // Main thread.
    WebKitWebView* active_view() {
        VANTLE_ASSERT_MAIN_THREAD();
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
                        const std::string& payload);

    void add_core_ops();
    // Built hidden; shown once the setup step has installed the menu bar.
    void create_main_window();
    void show_main_window();
    void handle_app_scheme(WebKitURISchemeRequest* request);
    void serve_file(WebKitURISchemeRequest* request, const std::string& path);
    void handle_ipc(WebKitURISchemeRequest* request);
    void finish_ipc(WebKitURISchemeRequest* request, const std::string& label, const std::string& doc,
                    const std::string& allow_origin, PreparedAnswer& answer);
    // Runs a call whose caller is known, whichever way it came; `finish` hands its answer
    // over, on the main thread. `file_past`: an answer longer than this comes in a memory
    // file (0: never).
    void run_call(const std::string& name, const std::string& label, const std::string& doc,
                  const bridges::CallerOrigin& origin, CallPayload payload, std::size_t file_past,
                  std::function<void(PreparedAnswer&)> finish);
    void on_channel_call(const std::string& label, const std::weak_ptr<PageChannel>& line, ChannelCall call);
    // Whether the view shows a page of the app's own origin.
    bool is_app_page(WebKitWebView* view) const;
    // The events sent to the window's document so far.
    std::uint64_t delivered_to(const std::string& label, const std::string& doc) const;
    Window* window_of(WebKitWebView* view) {
        for (auto& [label, w] : windows_)
            if (w->view == view) return w.get();
        return nullptr;
    }
    Window* window_by_id(runtime::WindowId id) {
        for (auto& [label, w] : windows_)
            if (w->id == id) return w.get();
        return nullptr;
    }

    // fetch_window.cpp: windows on remote pages, created at run time.
    Result<runtime::WindowId> create_remote_window(const runtime::WebviewWindowSpec& spec);
    // Takes the window out of the table at once (its label is free again), then destroys it.
    void destroy_remote_window(runtime::WindowId id);
    gboolean decide_remote_policy(WebKitPolicyDecision*, WebKitPolicyDecisionType);
    static gboolean on_fetch_progress(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply*,
                                      gpointer self);
    static void on_remote_destroy(GtkWidget* window, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer);

    static void on_activate(GtkApplication*, gpointer self);
    static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);
    static void on_title_changed(GObject* view, GParamSpec*, gpointer window);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);
    gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType);
    NavigationRules navigation_rules() const;
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer);
    static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
    static void on_main_destroy(GtkWidget*, gpointer self);
    static gboolean on_main_delete(GtkWidget* window, GdkEvent*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer window);
    static void on_page_flushed(GObject* view, GAsyncResult* result, gpointer window);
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
    runtime::WindowId last_window_id_ = 0;
    MainQueue main_;
    std::string page_scripts_;
    // The proof every IPC call carries, made anew for each run: only the top document of
    // "main" is given it (see page_scripts.hpp), so a call without it is some other frame's.
    std::string ipc_key_;
    bool started_ = false;
    int exit_status_ = 0;
};

}  // namespace vantle::shell
