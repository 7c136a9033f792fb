/*
 * Returns a bridge named "sql" with no operations added.
 */
#include "shell/bridges/bridges.hpp"

namespace vantle::shell {

Bridge sql_bridge() {
    Bridge b;
    b.name = "sql";
    return b;
}

}  // namespace vantle::shell
