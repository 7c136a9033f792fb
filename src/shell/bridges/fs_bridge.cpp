/*
 * Returns a bridge named "fs" with no operations added.
 */
#include "shell/bridges/bridges.hpp"

namespace vantle::shell {

Bridge fs_bridge() {
    Bridge b;
    b.name = "fs";
    return b;
}

}  // namespace vantle::shell
