/*
 * Turns the app's menu description into a GMenu model and gives the application the actions that
 * model refers to. The two halves meet only through action names: an item carries a name such as
 * "app.undo", and activating it runs the handler registered on the application as "undo". One
 * handler serves all the actions and branches on the name, using a context they share. Editing
 * goes to the active web view, fullscreen, minimize and maximize to the active window, and quit to
 * the window labelled "main".
 */
#include "shell/menu.hpp"

#include <string>

#include "runtime/thread_check.hpp"
#include "shell/signal_guard.hpp"

namespace vantle::shell {

namespace {

struct ItemInfo {
    const char* label;
    const char* action;
};

// A null label means there is nothing to show. The model builder handles separators before calling
// this, so there a null label can only mean a kind the switch does not list.
ItemInfo info(app::MenuItemKind kind) {
    using K = app::MenuItemKind;
    switch (kind) {
        case K::About:
            return {"About", "app.about"};
        case K::Quit:
            return {"Quit", "app.quit"};
        case K::Undo:
            return {"Undo", "app.undo"};
        case K::Redo:
            return {"Redo", "app.redo"};
        case K::Cut:
            return {"Cut", "app.cut"};
        case K::Copy:
            return {"Copy", "app.copy"};
        case K::Paste:
            return {"Paste", "app.paste"};
        case K::SelectAll:
            return {"Select All", "app.select-all"};
        case K::Fullscreen:
            return {"Fullscreen", "app.fullscreen"};
        case K::Minimize:
            return {"Minimize", "app.minimize"};
        case K::Maximize:
            return {"Maximize", "app.maximize"};
        case K::Separator:
            return {nullptr, nullptr};
    }
    return {nullptr, nullptr};
}

struct ActionContext {
    std::function<WebKitWebView*()> active_view;
    GtkApplication* app;
    std::string name;
    std::string version;
};

void editing(ActionContext* ctx, const char* command) {
    // With no active view the command is dropped.
    if (WebKitWebView* v = ctx->active_view()) webkit_web_view_execute_editing_command(v, command);
}

GtkWindow* active_window(ActionContext* ctx) { return gtk_application_get_active_window(ctx->app); }

// Quitting closes the main window, which lets its page save first and then quits.
void quit(ActionContext* ctx) {
    // GTK owns this list, so it is walked but not freed.
    for (GList* l = gtk_application_get_windows(ctx->app); l != nullptr; l = l->next) {
        const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(l->data), "vantle-label"));
        if (label != nullptr && std::string(label) == "main") {
            gtk_window_close(GTK_WINDOW(l->data));
            return;
        }
    }
    // Reached only when no window is labelled "main", so there is no page to wait for.
    g_application_quit(G_APPLICATION(ctx->app));
}

void on_action(GSimpleAction* action, GVariant*, gpointer data) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* ctx = static_cast<ActionContext*>(data);
    // The name arrives without the "app." prefix the menu items use, so "app.select-all" is
    // compared here as "select-all".
    std::string name = g_action_get_name(G_ACTION(action));
    if (name == "about") {
        // The first nullptr is the value of "logo-icon-name"; the second ends the property list.
        gtk_show_about_dialog(active_window(ctx), "program-name", ctx->name.c_str(), "version",
                              ctx->version.c_str(), "logo-icon-name", nullptr, nullptr);
    } else if (name == "quit") {
        quit(ctx);
    } else if (name == "undo") {
        editing(ctx, WEBKIT_EDITING_COMMAND_UNDO);
    } else if (name == "redo") {
        editing(ctx, WEBKIT_EDITING_COMMAND_REDO);
    } else if (name == "cut") {
        editing(ctx, WEBKIT_EDITING_COMMAND_CUT);
    } else if (name == "copy") {
        editing(ctx, WEBKIT_EDITING_COMMAND_COPY);
    } else if (name == "paste") {
        editing(ctx, WEBKIT_EDITING_COMMAND_PASTE);
    } else if (name == "select-all") {
        editing(ctx, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    } else if (GtkWindow* w = active_window(ctx)) {
        // The GDK window is null until the widget is realized, which counts as not fullscreen, so
        // the toggle then asks for fullscreen.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
        bool fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
        if (name == "fullscreen") fullscreen ? gtk_window_unfullscreen(w) : gtk_window_fullscreen(w);
        else if (name == "minimize") gtk_window_iconify(w);
        else if (name == "maximize")
            gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
    }
}

}  // namespace

// Each separator closes the current section: Undo, Redo, Separator, Cut gives one section of two
// items and one of a single item.
Result<GMenu*> build_menu_model(const std::vector<app::Submenu>& menu) {
    GMenu* bar = g_menu_new();
    for (const auto& sub : menu) {
        GMenu* submenu = g_menu_new();
        GMenu* section = g_menu_new();
        for (auto kind : sub.items) {
            if (kind == app::MenuItemKind::Separator) {
                g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
                // The submenu holds its own reference once the section is appended, so the local
                // one is dropped.
                g_object_unref(section);
                section = g_menu_new();
                continue;
            }
            ItemInfo i = info(kind);
            if (i.label == nullptr) {
                // Submenus already appended go with the bar; the section and submenu in progress
                // are not attached to it yet and need their own release.
                g_object_unref(section);
                g_object_unref(submenu);
                g_object_unref(bar);
                return make_error("unknown menu item");
            }
            g_menu_append(section, i.label, i.action);
        }
        // A trailing separator, or a submenu without items, leaves this last section empty, and it
        // is not added.
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        g_menu_append_submenu(bar, sub.title.c_str(), G_MENU_MODEL(submenu));
        g_object_unref(submenu);
    }
    return bar;
}

void install_menu_actions(GtkApplication* app, std::function<WebKitWebView*()> active_view,
                          const app::AppContext& context) {
    VANTLE_ASSERT_MAIN_THREAD();
    // The name and version are held as strings of its own, so the about dialog does not depend on
    // the caller's context living on.
    auto* ctx = new ActionContext{std::move(active_view), app, context.product_name, context.version};
    // These must match both the names in info(), less "app.", and the branches in on_action; GTK
    // greys out an item whose action is not found.
    for (const char* name : {"about", "quit", "undo", "redo", "cut", "copy", "paste", "select-all",
                             "fullscreen", "minimize", "maximize"}) {
        GSimpleAction* a = g_simple_action_new(name, nullptr);
        g_signal_connect(a, "activate", VANTLE_GUARDED(on_action), ctx);
        g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(a));
        g_object_unref(a);
    }
    const char* quit[] = {"<Control>q", nullptr};
    const char* fullscreen[] = {"F11", nullptr};
    gtk_application_set_accels_for_action(app, "app.quit", quit);
    gtk_application_set_accels_for_action(app, "app.fullscreen", fullscreen);
}

}  // namespace vantle::shell
