// The application menu bar on GTK: the model from the setup step, and its actions.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

#include "app/app_context.hpp"
#include "app/setup_app.hpp"
#include "support/result.hpp"

namespace vantle::shell {

// A new reference to the menu bar model; an unknown item kind is an error.
Result<GMenu*> build_menu_model(const std::vector<app::Submenu>& menu);

// Adds the actions the menu items call. Editing items act on the focused web view and get
// no accelerators: the page's own editor handles Ctrl+Z, Ctrl+C and the rest itself.
void install_menu_actions(GtkApplication* app, std::function<WebKitWebView*()> active_view,
                          const app::AppContext& context);

}  // namespace vantle::shell
