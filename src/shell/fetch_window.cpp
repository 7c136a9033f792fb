// Windows on remote pages, created at run time (the answer-fetch window): a web view of
// their own with the user agent and page script their window description gives, and
// nothing of the app's. Their pages get no command bridge (the IPC entry refuses these
// windows) and no file of the asset scope. The page script runs in a script world of its
// own, the only world that holds the progress handler, so neither the site's scripts nor
// its frames can report progress; the handler passes on the progress event and nothing
// else, and only while the window shows a page the access list lets emit it.
#include <cstdio>

#include "qa_fetch/answer_fetch.hpp"
#include "runtime/thread_check.hpp"
#include "shell/shell_app.hpp"

namespace vantle::shell {

namespace {

constexpr const char* kFetchWorld = "vantle-fetch";
constexpr const char* kProgressHandler = "vantleFetchProgress";

// The value of a string property, or nothing.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    g_autoptr(JSCValue) v = jsc_value_object_get_property(object, name);
    if (v == nullptr || !jsc_value_is_string(v)) return std::nullopt;
    g_autofree char* text = jsc_value_to_string(v);
    return std::string(text ? text : "");
}

}  // namespace

Result<runtime::WindowId> ShellApp::create_remote_window(const runtime::WebviewWindowSpec& spec) {
    VANTLE_ASSERT_MAIN_THREAD();
    if (windows_.count(spec.label)) return make_error("a window labelled " + spec.label + " exists");
    if (!is_web_address(spec.url)) return make_error("not a web address: " + spec.url);

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    if (!spec.init_script.empty()) {
        WebKitUserScript* script = webkit_user_script_new_for_world(
            spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFetchWorld, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kProgressHandler,
                                                                           kFetchWorld);
    g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kProgressHandler).c_str(),
                     VANTLE_GUARDED(on_fetch_progress, FALSE), this);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "user-content-manager", ucm, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings, spec.user_agent.c_str());
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    webkit_web_view_set_is_muted(view, TRUE);

    // A hidden window is an offscreen one: its page counts as shown, so the site renders and
    // the page's timers keep their pace.
    GtkWidget* window = spec.visible ? gtk_window_new(GTK_WINDOW_TOPLEVEL) : gtk_offscreen_window_new();
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
    gtk_widget_set_size_request(GTK_WIDGET(view), spec.width, spec.height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->id = ++last_window_id_;
    w->gtk = window;
    w->view = view;
    w->remote_content = ucm;
    runtime::WindowId id = w->id;
    windows_[spec.label] = std::move(w);
    g_object_unref(ucm);  // the view holds it

    g_object_set_data(G_OBJECT(window), "vantle-window-id", GUINT_TO_POINTER(guint(id)));
    g_signal_connect(view, "notify::title", VANTLE_GUARDED(on_title_changed), window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", VANTLE_GUARDED(on_create, nullptr), this);
    g_signal_connect(view, "script-dialog", VANTLE_GUARDED(on_script_dialog, TRUE), nullptr);
    g_signal_connect(window, "destroy", VANTLE_GUARDED(on_remote_destroy), this);

    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, spec.url.c_str());
    return id;
}

void ShellApp::destroy_remote_window(runtime::WindowId id) {
    VANTLE_ASSERT_MAIN_THREAD();
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->second->id != id) continue;
        std::unique_ptr<Window> w = std::move(it->second);
        windows_.erase(it);
        // The view's load and page go with it; nothing it reports reaches the table again.
        webkit_web_view_stop_loading(w->view);
        gtk_widget_destroy(w->gtk);
        return;
    }
}

// Closed by someone else (a visible window's close button): out of the table.
void ShellApp::on_remote_destroy(GtkWidget* window, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    auto id = runtime::WindowId(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), "vantle-window-id")));
    for (auto it = self->windows_.begin(); it != self->windows_.end(); ++it)
        if (it->second->id == id) {
            self->windows_.erase(it);
            return;
        }
}

// Nobody sees these pages: their alerts and questions are answered as dismissed.
gboolean ShellApp::on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

gboolean ShellApp::on_fetch_progress(WebKitUserContentManager* ucm, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* self = static_cast<ShellApp*>(self_ptr);
    auto refuse = [&](const std::string& text) {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
        return TRUE;
    };
    Window* w = nullptr;
    for (auto& [label, win] : self->windows_)
        if (win->remote_content == ucm) w = win.get();
    if (w == nullptr) return refuse("the window is closed");
    const char* uri = webkit_web_view_get_uri(w->view);
    bridges::CallerOrigin origin{false, uri ? uri : ""};
    if (!self->context_.access.check(w->label, origin, "plugin:event|emit").allowed)
        return refuse("this page may not report progress");
    if (!jsc_value_is_object(message)) return refuse("expected {event, payload}");
    auto event = string_property(message, "event");
    auto payload = string_property(message, "payload");
    if (!event || !payload) return refuse("expected {event, payload}");
    if (*event != qa_fetch::kProgressEvent)
        return refuse("event " + *event + " cannot be emitted from this window");
    self->deliver(std::nullopt, *event, json::dump(Json(*payload)));
    g_autoptr(JSCValue) done = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, done);
    return TRUE;
}

gboolean ShellApp::decide_remote_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto decide = [&](bool use) {
        if (use) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
    };
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // The site's redirects and sign-in pages are followed; the app's own schemes and
            // local files are not shown here.
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            return decide(uri != nullptr && remote_window_may_show(uri));
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            return decide(false);
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            // Nothing is downloaded.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_mime_type_supported(response)) return decide(false);
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace vantle::shell
