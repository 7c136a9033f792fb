/*
 * Reads the list of statements, then answers not_available for the command; no statement is
 * executed here.
 */
#include "lib/commands/commands.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult db_execute_batch(const CommandCall& call) {
    VANTLE_ARG(call, std::vector<Json>, "statements");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands
