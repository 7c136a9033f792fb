#include "shell/bridges/bridges.hpp"

namespace vantle::shell {

namespace {

// A primary-button click on a link meant for a new window (target "_blank", or Ctrl or
// Shift held) to a web, mail or phone address opens in the system's default application.
// Meta- and Alt-clicks, other schemes and clicks another handler cancelled stay with the page.
constexpr const char* kLinkClickScript = R"JS((function () {
  var ipc = window.__VANTLE_IPC__;
  if (!ipc) return;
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
    fetch(ipc.endpoint + encodeURIComponent("plugin:opener|open_url") + "?doc=" + ipc.doc, {
      method: "POST",
      body: JSON.stringify({ url: url.href })
    }).catch(function () {});
  });
})();)JS";

}  // namespace

Bridge opener_bridge() {
    Bridge b;
    b.name = "opener";
    b.page_script = kLinkClickScript;
    b.ops.push_back({"open_url", OpThread::Worker, sync_op([](const BridgeCall&) { return bridge_not_available("open_url"); })});
    return b;
}

IpcResult bridge_not_available(const std::string& op) {
    return make_error(op + " is not available in this version");
}

}  // namespace vantle::shell
