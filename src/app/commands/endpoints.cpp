#include "app/commands/commands.hpp"

namespace vantle::app::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult mcp_tool_result(const CommandCall& call) {
    VANTLE_ARG(call, std::uint64_t, "id");
    VANTLE_ARG(call, bool, "ok");
    VANTLE_OPT_ARG(call, Json, "result");
    VANTLE_OPT_ARG(call, std::string, "error");
    return not_available(call.command());
}

IpcResult get_youtube_player_url(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "videoId");
    return not_available(call.command());
}

IpcResult get_extension_import_token(const CommandCall& call) { return not_available(call.command()); }

}  // namespace vantle::app::commands
