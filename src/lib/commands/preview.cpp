/*
 * Both handlers answer not_available; only the switch reads an argument, the branch, and no git
 * state is touched here.
 */
#include "lib/commands/commands.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult preview_git_state(const CommandCall& call) {
    return not_available(call.command());
}

IpcResult preview_switch(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "branch");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands
