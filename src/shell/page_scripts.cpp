#include "shell/page_scripts.hpp"

#include "support/json.hpp"

namespace vantle::shell {

std::string ipc_bootstrap_script(const std::string& app_origin, const std::string& label, bool automation,
                                 const std::string& media_base) {
    using json::Json;
    std::string script = R"JS((function () {
  if (window.top !== window || location.origin !== __ORIGIN__) return;
  var doc = crypto.randomUUID();
  var queue = [];
  var sink = null;
  var ipc = {
    label: __LABEL__,
    doc: doc,
    automation: __AUTOMATION__,
    endpoint: "ipc://localhost/",
    mediaBase: __MEDIA__,
    deliver: function (message) {
      if (!message || message.doc !== doc) return;
      if (sink) sink(message); else queue.push(message);
    },
    attach: function (fn) {
      sink = fn;
      var pending = queue.splice(0, queue.length);
      for (var i = 0; i < pending.length; i++) fn(pending[i]);
    }
  };
  Object.defineProperty(window, "__VANTLE_IPC__", { value: Object.freeze(ipc), writable: false, configurable: false });
})();)JS";
    auto replace = [&](const std::string& key, const std::string& value) {
        for (auto pos = script.find(key); pos != std::string::npos;
             pos = script.find(key, pos + value.size()))
            script.replace(pos, key.size(), value);
    };
    replace("__ORIGIN__", json::dump(Json(app_origin)));
    replace("__LABEL__", json::dump(Json(label)));
    replace("__AUTOMATION__", automation ? "true" : "false");
    replace("__MEDIA__", json::dump(Json(media_base)));
    return script;
}

}  // namespace vantle::shell
