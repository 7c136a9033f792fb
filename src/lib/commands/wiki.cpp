/*
 * Answers the wiki commands without touching a file or a repository. Each handler names its
 * arguments through the argument macros and then returns not_available for the call's own command
 * name. The argument lines stand first in each body, so they run before that answer is made. The
 * handlers share no state and do not call one another, so one can be changed without the rest.
 */
#include "lib/commands/commands.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult wiki_seed(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    return not_available(call.command());
}

IpcResult wiki_list_tree(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    return not_available(call.command());
}

IpcResult wiki_read_file(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    VANTLE_ARG(call, std::string, "rel");
    return not_available(call.command());
}

IpcResult wiki_write_file(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    VANTLE_ARG(call, std::string, "rel");
    VANTLE_ARG(call, std::string, "content");
    // Goes through the optional macro, unlike root, rel and content above; wiki_commit treats its
    // rel the same way.
    VANTLE_OPT_ARG(call, bool, "commit");
    return not_available(call.command());
}

IpcResult wiki_create_file(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    VANTLE_ARG(call, std::string, "rel");
    VANTLE_ARG(call, std::string, "content");
    return not_available(call.command());
}

IpcResult wiki_delete_file(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    VANTLE_ARG(call, std::string, "rel");
    return not_available(call.command());
}

IpcResult wiki_ensure_dir(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    VANTLE_ARG(call, std::string, "dir");
    return not_available(call.command());
}

IpcResult wiki_read_image(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    VANTLE_ARG(call, std::string, "rel");
    return not_available(call.command());
}

IpcResult wiki_commit(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "root");
    VANTLE_OPT_ARG(call, std::string, "rel");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands
