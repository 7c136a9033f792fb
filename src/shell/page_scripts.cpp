#include "shell/page_scripts.hpp"

#include "support/json.hpp"

namespace vantle::shell {

// Frames of the app's own origin can reach this page's globals, so the key is only ever
// held in this closure: the channel that uses it is handed out once, to the page library
// as it loads (before the page shows any frame), and it calls only what it captured here,
// before any other script ran, so nothing a frame replaces later sees the key.
std::string ipc_bootstrap_script(const std::string& app_origin, const std::string& label, bool automation,
                                 const std::string& media_base, const std::string& key,
                                 const std::vector<std::string>& bridge_scripts) {
    using json::Json;
    std::string script = R"JS((function () {
  if (window.top !== window || location.origin !== __ORIGIN__) return;
  var key = __KEY__;
  var doc = crypto.randomUUID();
  var post = window.fetch;
  var encode = encodeURIComponent;
  var freeze = Object.freeze;
  var read = window.__VANTLE_READ_FILE__;
  var callThrough = window.__VANTLE_CALL__;
  var claimed = false;
  var queue = [];
  var sink = null;
  var channel = freeze({
    call: function (command, query, body) {
      return post("ipc://localhost/" + encode(command) + "?doc=" + doc + "&key=" + key + query,
        { __proto__: null, method: "POST", body: body });
    },
    attach: function (fn) {
      sink = fn;
      var pending = queue;
      queue = [];
      for (var i = 0; i < pending.length; i++) fn(pending[i]);
    },
    send: typeof callThrough === "function" ? function (command, bytes, body) { return callThrough(key, doc, command, bytes, body); } : null,
    readFile: typeof read === "function" ? function (path) { return read(key, path); } : null
  });
  var ipc = {
    label: __LABEL__,
    doc: doc,
    automation: __AUTOMATION__,
    mediaBase: __MEDIA__,
    claim: function () {
      if (claimed) return null;
      claimed = true;
      return channel;
    },
    deliver: function (proof, message) {
      if (proof !== key || !message || message.doc !== doc) return;
      if (sink) sink(message); else queue[queue.length] = message;
    }
  };
  Object.defineProperty(window, "__VANTLE_IPC__", { value: freeze(ipc), writable: false, configurable: false });
  var send = function (command, body) { return channel.call(command, "", body); };
__BRIDGES__
})();)JS";
    auto replace = [&](const std::string& name, const std::string& value) {
        for (auto pos = script.find(name); pos != std::string::npos;
             pos = script.find(name, pos + value.size()))
            script.replace(pos, name.size(), value);
    };
    replace("__ORIGIN__", json::dump(Json(app_origin)));
    replace("__LABEL__", json::dump(Json(label)));
    replace("__AUTOMATION__", automation ? "true" : "false");
    replace("__MEDIA__", json::dump(Json(media_base)));
    replace("__KEY__", json::dump(Json(key)));
    // Last, so that nothing in a bridge's script is taken for a placeholder.
    std::string bridges;
    for (const auto& b : bridge_scripts)
        if (!b.empty()) bridges += "  (" + b + ")(send);\n";
    script.replace(script.find("__BRIDGES__\n"), std::string("__BRIDGES__\n").size(), bridges);
    return script;
}

}  // namespace vantle::shell
