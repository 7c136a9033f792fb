/*
 * Returns a bridge named "http" with no operations added.
 */
#include "shell/bridges/bridges.hpp"

namespace vantle::shell {

Bridge http_bridge() {
    Bridge b;
    b.name = "http";
    return b;
}

}  // namespace vantle::shell
