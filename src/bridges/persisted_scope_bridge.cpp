#include "bridges/bridges.hpp"

namespace vantle::bridges {

// Restores the file and asset scopes widened in earlier runs. Start-up registers it after
// the file-system bridge and runs its init before the window opens.
Bridge persisted_scope_bridge(std::shared_ptr<ScopeStore> scopes) {
    Bridge b;
    b.name = "persisted-scope";
    b.init = [scopes](runtime::AppHandle&) -> Result<void> {
        scopes->load();
        return {};
    };
    return b;
}

}  // namespace vantle::bridges
