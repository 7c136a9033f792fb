// The page's bridges that need no toolkit, in the order start-up registers them.
#pragma once

#include <memory>

#include "bridges/bridge.hpp"
#include "bridges/scope_store.hpp"

namespace vantle::db {
class Registry;
}

namespace vantle::bridges {

Bridge opener_bridge(std::shared_ptr<ScopeStore> scopes);
// The registry is the one that command bodies receive in their CommandContext.
Bridge sql_bridge(std::shared_ptr<db::Registry> registry);
Bridge fs_bridge(std::shared_ptr<ScopeStore> scopes);
Bridge persisted_scope_bridge(std::shared_ptr<ScopeStore> scopes);
Bridge http_bridge();

// The file-system bridge's read: a descriptor of the file when the scope admits it (the
// resolved path is opened, never a link), else the refusal.
Result<int> open_for_reading(const ScopeStore& scopes, const std::string& path);

// Opens a web, mail or phone address in the system's default application when the scope
// admits it.
Result<void> open_in_default_app(std::string_view address, const UrlScope& scope);

}  // namespace vantle::bridges
