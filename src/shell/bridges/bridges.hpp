// The page's bridges that need no toolkit, in the order start-up registers them.
#pragma once

#include <memory>

#include "shell/bridges/bridge.hpp"

namespace vantle::sql {
class Registry;
}

namespace vantle::shell {

Bridge opener_bridge();
// The registry is the one that command bodies receive in their CommandContext.
Bridge sql_bridge(std::shared_ptr<sql::Registry> registry);
Bridge fs_bridge();
Bridge persisted_scope_bridge();
Bridge http_bridge();

// The answer of a bridge operation that arrives with a later part of the system.
IpcResult bridge_not_available(const std::string& op);

}  // namespace vantle::shell
