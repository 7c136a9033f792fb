// The dialog bridge: native file pickers and message dialogs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridges/bridge.hpp"
#include "bridges/scope_store.hpp"

namespace vantle::shell {

// Picks widen both scopes of the store.
bridges::Bridge dialog_bridge(std::shared_ptr<bridges::ScopeStore> scopes);

// The responder operations of automation runs (none in other builds); the shell grants
// them to the window "main" only when automation drives it.
std::vector<std::string> dialog_automation_ops();

}  // namespace vantle::shell
