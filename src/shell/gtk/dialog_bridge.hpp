// The dialog bridge: native file pickers and message dialogs.
#pragma once

#include "shell/bridges/bridge.hpp"

namespace vantle::shell {

Bridge dialog_bridge();

}  // namespace vantle::shell
