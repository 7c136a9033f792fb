// The opener bridge: web, mail and phone addresses open in the system's default
// application, launched through GIO (never through a shell). Its page script hands link
// clicks meant for a new window to it.
#include <gio/gio.h>

#include "bridges/bridges.hpp"

namespace vantle::bridges {

using json::Json;

namespace {

struct OpenUrlArgs {
    std::string url;
    std::optional<std::string> with;
};
struct RevealArgs {
    std::string path;
};

}  // namespace
}  // namespace vantle::bridges

template <>
struct vantle::json::Record<vantle::bridges::OpenUrlArgs> {
    static constexpr std::string_view name = "OpenUrlArgs";
    static constexpr auto fields = std::make_tuple(field("url", &vantle::bridges::OpenUrlArgs::url),
                                                   field("with", &vantle::bridges::OpenUrlArgs::with));
};
template <>
struct vantle::json::Record<vantle::bridges::RevealArgs> {
    static constexpr std::string_view name = "RevealArgs";
    static constexpr auto fields = std::make_tuple(field("path", &vantle::bridges::RevealArgs::path));
};

namespace vantle::bridges {

namespace {

// A primary-button click on a link meant for a new window (target "_blank", or Ctrl or
// Shift held) to a web, mail or phone address opens in the system's default application.
// Meta- and Alt-clicks, other schemes and clicks another handler cancelled stay with the page.
constexpr const char* kLinkClickScript = R"JS(function (send) {
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = typeof e.composedPath === "function" ? e.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n && n.tagName === "A" && n.getAttribute && n.getAttribute("href")) { link = n; break; }
    }
    if (!link) return;
    if (!(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(link.href, location.href); } catch (_) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    send("plugin:opener|open_url", JSON.stringify({ url: url.href })).catch(function () {});
  });
})JS";

}  // namespace

Result<void> open_in_default_app(std::string_view address, const UrlScope& scope) {
    std::string text(address);
    auto parsed = url::parse(text);
    if (!parsed) return make_error("invalid URL: " + text);
    if (!scope.allows(*parsed)) return make_error("the opener may not open " + text);
    g_autoptr(GError) err = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &err))
        return make_error("cannot open " + text + ": " + (err ? err->message : "no application"));
    return {};
}

Bridge opener_bridge(std::shared_ptr<ScopeStore> scopes) {
    Bridge b;
    b.name = "opener";
    b.page_script = kLinkClickScript;
    b.ops.push_back({"open_url", OpThread::Worker, sync_op([](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<OpenUrlArgs>(call));
                         // Only the system's default application opens addresses.
                         if (a.with && !a.with->empty())
                             return make_error("opening with a chosen application is not supported");
                         if (call.access == nullptr) return make_error("no opener scope");
                         VANTLE_TRY_VOID(open_in_default_app(a.url, call.access->opener_scope));
                         return null_result();
                     })});
    // Shows the file in the desktop's file manager (the FileManager1 interface).
    b.ops.push_back(
        {"reveal_item_in_dir", OpThread::Worker, sync_op([scopes](const BridgeCall& call) -> IpcResult {
             auto a = VANTLE_TRY(read_args<RevealArgs>(call));
             auto path = VANTLE_TRY(scopes->check(ScopeKind::Fs, a.path));
             g_autoptr(GError) err = nullptr;
             g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
             if (!bus) return make_error(std::string("no file manager: ") + err->message);
             g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
             if (!uri) return make_error("invalid path: " + a.path);
             const char* items[] = {uri, nullptr};
             g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
                 bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                 "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                 G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
             if (!reply)
                 return make_error(std::string("no file manager could show ") + a.path + ": " + err->message);
             return null_result();
         })});
    return b;
}

}  // namespace vantle::bridges
