// The window "main": its web view, settings and signals, built once at activation from the
// configured window, and what its web view reports back (title, loads, a lost web process).
#include "shell/shell_app.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "runtime/thread_check.hpp"
#include "shell/app_icon.hpp"

namespace vantle::shell {

namespace {

// Room for the title bar a window manager adds above the window's own size.
constexpr int kTitleBarAllowance = 48;

// The configured size, shrunk to the primary monitor's work area where that is smaller: a
// window that reaches below the screen's edge hides what the page draws at its foot (its
// toasts among them).
std::pair<int, int> fitted_size(int width, int height) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return {width, height};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return {width, height};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    if (area.width <= 0 || area.height <= kTitleBarAllowance) return {width, height};
    return {std::min(width, area.width), std::min(height, area.height - kTitleBarAllowance)};
}

}  // namespace

void ShellApp::create_main_window() {
    VANTLE_ASSERT_MAIN_THREAD();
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

    use_app_icon();
    GtkWidget* window = gtk_application_window_new(app_);
    g_object_set_data_full(G_OBJECT(window), "vantle-label", g_strdup(cfg.label.c_str()), g_free);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    gtk_window_set_title(GTK_WINDOW(window), cfg.title.c_str());
    auto [width, height] = fitted_size(cfg.width, cfg.height);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_resizable(GTK_WINDOW(window), cfg.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), cfg.decorations);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    auto w = std::make_unique<Window>();
    w->label = cfg.label;
    w->id = ++last_window_id_;
    w->gtk = window;
    w->view = view;
    windows_[cfg.label] = std::move(w);

    g_signal_connect(view, "notify::title", VANTLE_GUARDED(on_title_changed), window);
    // The policy handler refuses on its own when it fails.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", VANTLE_GUARDED(on_create, nullptr), this);
    g_signal_connect(view, "load-changed", VANTLE_GUARDED(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", VANTLE_GUARDED(on_web_process_terminated), this);
    // Answered as handled: a failed read then never reaches another handler.
    g_signal_connect(view, "user-message-received", VANTLE_GUARDED(on_user_message, TRUE), this);
    g_signal_connect(window, "destroy", VANTLE_GUARDED(on_main_destroy), this);
    g_signal_connect(window, "delete-event", VANTLE_GUARDED(on_main_delete, FALSE), this);
    // The page (or the automation driving it) closing its view closes the window the same way.
    g_signal_connect(view, "close", VANTLE_GUARDED(on_view_close), window);

    std::string entry = context_.app_origin() + cfg.entry;
    webkit_web_view_load_uri(view, entry.c_str());
}

void ShellApp::show_main_window() {
    VANTLE_ASSERT_MAIN_THREAD();
    auto it = windows_.find(context_.main_window.label);
    if (it == windows_.end()) return;
    gtk_widget_show_all(it->second->gtk);
    gtk_widget_grab_focus(GTK_WIDGET(it->second->view));
}

void ShellApp::on_title_changed(GObject* view, GParamSpec*, gpointer window) {
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

void ShellApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<ShellApp*>(self_ptr);
    // The top document was replaced: its listeners and event count went with it.
    if (Window* w = self->window_of(view)) w->docs.clear();
}

void ShellApp::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer) {
    VANTLE_ASSERT_MAIN_THREAD();
    std::fprintf(stderr, "[shell] 页面进程意外结束（%d），正在重新载入\n", int(reason));
    webkit_web_view_reload(view);
}

namespace {

// How long a closing window waits for its page to save what is still unsaved.
constexpr guint kPageFlushMs = 5000;

gboolean close_now(gpointer window) {
    if (g_object_get_data(G_OBJECT(window), "vantle-closing-done") == nullptr) {
        g_object_set_data(G_OBJECT(window), "vantle-closing-done", GINT_TO_POINTER(1));
        gtk_widget_destroy(GTK_WIDGET(window));
    }
    g_object_unref(window);
    return G_SOURCE_REMOVE;
}

}  // namespace

// Closing the main window (or quitting) first lets the page save its last keystrokes; the
// window goes once the page answers, or after kPageFlushMs whatever it does.
gboolean ShellApp::on_main_delete(GtkWidget* window, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    if (g_object_get_data(G_OBJECT(window), "vantle-closing") != nullptr) return TRUE;
    auto it = self->windows_.find("main");
    if (it == self->windows_.end()) return FALSE;
    g_object_set_data(G_OBJECT(window), "vantle-closing", GINT_TO_POINTER(1));
    static constexpr char kFlush[] =
        "return window.__vantleBeforeQuit ? await window.__vantleBeforeQuit() : null;";
    webkit_web_view_call_async_javascript_function(it->second->view, kFlush, -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_page_flushed, g_object_ref(window));
    g_timeout_add(kPageFlushMs, close_now, g_object_ref(window));
    return TRUE;
}

void ShellApp::on_view_close(WebKitWebView*, gpointer window) { gtk_window_close(GTK_WINDOW(window)); }

void ShellApp::on_page_flushed(GObject* view, GAsyncResult* result, gpointer window) {
    GError* error = nullptr;
    if (JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    if (error) {
        std::fprintf(stderr, "[shell] 关闭前保存页面失败: %s\n", error->message);
        g_error_free(error);
    }
    close_now(window);
}

void ShellApp::on_main_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    self->windows_.erase("main");
    // Closing the main window quits, whatever other window is still open.
    g_application_quit(G_APPLICATION(self->app_));
}

}  // namespace vantle::shell
