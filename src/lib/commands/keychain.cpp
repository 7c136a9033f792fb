/*
 * Both handlers read their string arguments by name, then answer not_available; no key is stored
 * or looked up here.
 */
#include "lib/commands/commands.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult set_api_key(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "provider");
    VANTLE_ARG(call, std::string, "key");
    return not_available(call.command());
}

IpcResult get_api_key(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "provider");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands
