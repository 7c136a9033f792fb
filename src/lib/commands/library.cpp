/*
 * The handlers read their one argument, a topic id string or an input kept as Json, then answer
 * not_available; no book or topic is changed here.
 */
#include "lib/commands/commands.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult delete_book_with_degrade(const CommandCall& call) {
    VANTLE_ARG(call, Json, "input");
    return not_available(call.command());
}

IpcResult delete_topic_with_degrade(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "topicId");
    return not_available(call.command());
}

IpcResult move_book_to_topic(const CommandCall& call) {
    VANTLE_ARG(call, Json, "input");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands
