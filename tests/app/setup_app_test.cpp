/*
 * Builds the app context and checks the menu made from it: the order of the titles, the items of
 * two submenus and the window and help flags.
 */
#include <gtest/gtest.h>

#include "app/setup_app.hpp"

namespace vantle::app {
namespace {

TEST(AppMenu, HasFiveSubmenusInOrderWithoutAFileMenu) {
    auto ctx = build_context();
    ASSERT_TRUE(ctx.ok());
    auto menu = app_menu(*ctx);
    std::vector<std::string> titles;
    for (const auto& m : menu) titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Vantle", "Edit", "View", "Window", "Help"}));
    using K = MenuItemKind;
    // Items are looked up by position, following the title order checked above: 1 is Edit, 3 is
    // Window and 4 is Help.
    EXPECT_EQ(menu[1].items,
              (std::vector<K>{K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll}));
    EXPECT_EQ(menu[3].items, (std::vector<K>{K::Minimize, K::Maximize}));
    EXPECT_TRUE(menu[3].window_menu);
    EXPECT_TRUE(menu[4].items.empty());
    EXPECT_TRUE(menu[4].help_menu);
}

}  // namespace
}  // namespace vantle::app
