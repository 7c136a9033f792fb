/*
 * Reports the git state of the process's current directory and switches its branch. Both commands
 * look the directory up on each call and answer the result as JSON.
 */
#include "preview/preview.hpp"
#include "app/commands/commands.hpp"

namespace vantle::app::commands {

IpcResult preview_git_state(const CommandCall&) {
    auto cwd = VANTLE_TRY(preview::current_directory());
    return IpcValue{preview::to_json(VANTLE_TRY(preview::git_state(cwd)))};
}

IpcResult preview_switch(const CommandCall& call) {
    auto branch = VANTLE_ARG(call, std::string, "branch");
    auto cwd = VANTLE_TRY(preview::current_directory());
    return IpcValue{preview::to_json(VANTLE_TRY(preview::switch_branch(cwd, branch)))};
}

}  // namespace vantle::app::commands
