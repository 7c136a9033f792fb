/*
 * Decides whether a page in a given window may call a named operation, and builds the table that
 * this decision reads. build_access_list turns the fixed grants and the configured hosts into
 * entries; check walks them in order and returns the scope number of the first that fits, which
 * command_scope turns into URL patterns. Whatever no entry names is refused, so a new bridge
 * operation stays blocked until it is granted here.
 */
#include "bridges/access_list.hpp"

#include <initializer_list>

namespace vantle::bridges {

// deny is tested first and so wins over a matching allow. With both lists empty, nothing is
// allowed.
bool UrlScope::allows(const url::Url& u) const {
    for (const auto& d : deny)
        if (d.matches(u)) return false;
    for (const auto& a : allow)
        if (a.matches(u)) return true;
    return false;
}

AccessDecision AccessList::check(std::string_view window, const CallerOrigin& origin,
                                 std::string_view command) const {
    std::optional<url::Url> page;
    // An address that does not parse leaves page empty, and then no remote entry can match.
    if (!origin.local) page = url::parse(origin.url);
    for (const auto& e : entries) {
        if (e.command != command || e.window != window) continue;
        // Local and remote grants do not stand in for each other: a local page needs a local
        // entry, and a remote page needs one whose pattern matches its address.
        if (origin.local) {
            if (!e.local) continue;
        } else {
            if (e.local || !e.remote || !page || !e.remote->matches(*page)) continue;
        }
        // The first match decides, so if two entries fit the same call with different scopes,
        // their order matters.
        return {true, e.scope};
    }
    return {false, std::nullopt};
}

// Numbers start at 1: with five scopes, 5 gives index 4, while 0 and 6 give null. The pointer
// leads into command_scopes, so it must not be kept past a change to that vector.
const UrlScope* AccessList::command_scope(int number) const {
    if (number < 1 || std::size_t(number) > command_scopes.size()) return nullptr;
    return &command_scopes[std::size_t(number) - 1];
}

namespace {

// Prefix and operation are joined as they stand, so the prefix must end with its own "|":
// "plugin:sql|" and "load" make "plugin:sql|load".
struct Group {
    std::string_view prefix;
    std::initializer_list<std::string_view> ops;
};

// The grants of the window "main", local pages only.
const std::initializer_list<Group> kMainGrants = {
    {"plugin:app|",
     {"name", "version", "identifier", "bundle_type", "supports_multiple_windows", "shell_version",
      "register_listener", "remove_listener"}},
    {"plugin:event|", {"listen", "unlisten", "emit", "emit_to"}},
    {"plugin:window|",
     {"title",
      "theme",
      "scale_factor",
      "inner_position",
      "outer_position",
      "inner_size",
      "outer_size",
      "is_fullscreen",
      "is_minimized",
      "is_maximized",
      "is_focused",
      "is_decorated",
      "is_resizable",
      "is_maximizable",
      "is_minimizable",
      "is_closable",
      "is_visible",
      "is_enabled",
      "is_always_on_top",
      "current_monitor",
      "primary_monitor",
      "monitor_from_point",
      "available_monitors",
      "cursor_position",
      "get_all_windows",
      "activity_name",
      "scene_identifier",
      "internal_toggle_maximize",
      "start_dragging"}},
    {"plugin:webview|", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"plugin:path|",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"plugin:image|", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"plugin:menu|",
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "set_accelerator",
      "is_checked",
      "set_checked",
      "set_icon"}},
    {"plugin:tray|",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"}},
    {"plugin:resources|", {"close"}},
    {"plugin:dialog|", {"message", "open", "save"}},
    {"plugin:fs|",
     {"detect_encoding", "exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "stat", "write_text_file"}},
    {"plugin:opener|", {"open_url", "reveal_item_in_dir"}},
    {"plugin:sql|", {"load", "select", "select_text", "execute", "close"}},
};

// A failed parse becomes an error that ends build_access_list, so a bad host in the settings
// yields no list rather than a partial one.
Result<url::Pattern> pattern(std::string_view text) {
    auto p = url::Pattern::parse(text);
    if (!p) return make_error("invalid URL pattern in the access list: " + std::string(text));
    return *p;
}

}  // namespace

Result<AccessList> build_access_list(const AccessListSettings& s) {
    AccessList list;
    // The two empty braces are the remote pattern and the scope, so check allows these without a
    // scope number.
    for (const auto& g : kMainGrants)
        for (auto op : g.ops)
            list.entries.push_back({std::string(g.prefix) + std::string(op), "main", true, {}, {}});

    // The HTTP operations carry scopes 1 to 5, one identical copy per operation.
    const std::string_view http_ops[] = {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body",
                                         "fetch_cancel_body"};
    // The entry's number and its scope's place must stay in step: "fetch_send" has i = 2, gets
    // number 3, and its scope lands at index 2, where command_scope(3) looks.
    for (int i = 0; i < 5; ++i) {
        list.entries.push_back({"plugin:http|" + std::string(http_ops[i]), "main", true, {}, i + 1});
        UrlScope scope;
        for (const std::string& text : {"https://" + s.llm_host + "/*", "https://" + s.embedding_host + "/*",
                                        std::string("http://localhost:3001/*"),
                                        "https://" + s.microblog_host + "/*", std::string("https://*")})
            scope.allow.push_back(VANTLE_TRY(pattern(text)));
        list.command_scopes.push_back(std::move(scope));
    }

    // The fetch window may only emit, from its local pages and from the site's pages. The
    // patterns are parsed first: an early return from inside the entry's braces would skip
    // destroying the members already built (GCC does not unwind them).
    auto site = VANTLE_TRY(pattern("https://" + s.qa_domain + "/*"));
    auto subdomains = VANTLE_TRY(pattern("https://*." + s.qa_domain + "/*"));
    // An entry holds at most one remote pattern, so the local pages, the bare domain and its
    // subdomains take one entry each.
    list.entries.push_back({"plugin:event|emit", "zhihu-fetch", true, {}, {}});
    list.entries.push_back({"plugin:event|emit", "zhihu-fetch", false, std::move(site), {}});
    list.entries.push_back({"plugin:event|emit", "zhihu-fetch", false, std::move(subdomains), {}});

    // This scope is kept apart from command_scopes and has no number; no entry refers to it.
    for (const char* text : {"mailto:*", "tel:*", "http://*", "https://*"})
        list.opener_scope.allow.push_back(VANTLE_TRY(pattern(text)));
    // Stored as written; the "$" names are not expanded here.
    list.fs_allow = {"$APPDATA/**", "$APPCACHE/**", "$HOME/**"};
    return list;
}

}  // namespace vantle::bridges
