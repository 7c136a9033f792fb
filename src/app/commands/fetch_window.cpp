#include "app/commands/commands.hpp"

namespace vantle::app::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult zhihu_fetch_run(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "answerUrl");
    VANTLE_ARG(call, bool, "visible");
    return not_available(call.command());
}

IpcResult zhihu_fetch_close(const CommandCall& call) { return not_available(call.command()); }

}  // namespace vantle::app::commands
