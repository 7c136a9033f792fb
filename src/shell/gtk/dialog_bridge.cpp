#include "shell/gtk/dialog_bridge.hpp"

#include "shell/bridges/bridges.hpp"

namespace vantle::shell {

// window.alert and window.confirm stay WebKit's own modal dialogs, so the bridge injects
// no script.
Bridge dialog_bridge() {
    Bridge b;
    b.name = "dialog";
    return b;
}

}  // namespace vantle::shell
