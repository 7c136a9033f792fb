/*
 * Returns a bridge named "persisted-scope" with no operations added.
 */
#include "shell/bridges/bridges.hpp"

namespace vantle::shell {

Bridge persisted_scope_bridge() {
    Bridge b;
    b.name = "persisted-scope";
    return b;
}

}  // namespace vantle::shell
