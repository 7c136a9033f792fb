// The setup step: run once on the GTK main thread at the loop's first event, after the
// window "main" exists. Installs the application menu, then starts the loopback server.
#pragma once

#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "runtime/app_handle.hpp"
#include "support/result.hpp"

namespace vantle::app {

enum class MenuItemKind {
    About,
    Separator,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Fullscreen,
    Minimize,
    Maximize,
};

struct Submenu {
    std::string title;
    std::vector<MenuItemKind> items;
    bool window_menu = false;  // the platform's window menu
    bool help_menu = false;    // the platform's help menu
};

// The menu bar, in order: the application's own menu (About, Quit), Edit, View, Window and
// Help. Services, Hide and Hide Others are not offered: Linux desktops have no such actions.
std::vector<Submenu> app_menu(const AppContext& context);

class SetupTarget {
public:
    virtual ~SetupTarget() = default;
    virtual const AppContext& context() const = 0;
    virtual Result<void> set_app_menu(const std::vector<Submenu>& menu) = 0;
    virtual runtime::AppHandlePtr handle() = 0;
};

Result<void> setup_app(SetupTarget& target);

}  // namespace vantle::app
