/*
 * Turns the product name into the menu bar's contents, gives that to the target, and then starts
 * the server with its tool-call handler set.
 */
#include "app/setup_app.hpp"

#include "extension_server/server.hpp"
#include "mcp_endpoint/mcp_endpoint.hpp"

namespace vantle::app {

std::vector<Submenu> app_menu(const AppContext& context) {
    using K = MenuItemKind;
    return {
        {context.product_name, {K::About, K::Separator, K::Quit}},
        {"Edit", {K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll}},
        {"View", {K::Fullscreen}},
        {"Window", {K::Minimize, K::Maximize}, true, false},
        {"Help", {}, false, true},
    };
}

Result<void> setup_app(SetupTarget& target) {
    // A menu that cannot be set ends the step with its error, before the server is started.
    VANTLE_TRY_VOID(target.set_app_menu(app_menu(target.context())));
    extension_server::Options server;
    server.tool_calls = mcp_endpoint::handle_call;
    extension_server::start(target.handle(), std::move(server));
    return {};
}

}  // namespace vantle::app
