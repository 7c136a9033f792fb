/*
 * Connects the page with local services: it hands tool results back to the MCP endpoint, builds
 * the player address for a video, and passes on the extension server's token and port. The last
 * two need that server's endpoint and answer an error without it.
 */
#include "app/commands/commands.hpp"
#include "extension_server/server.hpp"
#include "mcp_endpoint/mcp_endpoint.hpp"
#include "youtube_player/youtube_player.hpp"

namespace vantle::app::commands {

using json::Json;

IpcResult mcp_tool_result(const CommandCall& call) {
    auto id = VANTLE_ARG(call, std::uint64_t, "id");
    auto ok = VANTLE_ARG(call, bool, "ok");
    auto result = VANTLE_OPT_ARG(call, Json, "result");
    auto error = VANTLE_OPT_ARG(call, std::string, "error");
    mcp_endpoint::deliver_reply(id, {ok, std::move(result), std::move(error)});
    return null_result();
}

IpcResult get_youtube_player_url(const CommandCall& call) {
    auto id = VANTLE_ARG(call, std::string, "videoId");
    // The id goes into the URL below as it stands, so this check has to come first.
    if (!youtube_player::valid_video_id(id)) return make_error("无效的 YouTube 视频 ID");
    auto endpoint = extension_server::endpoint();
    if (!endpoint) return make_error("本地播放服务未启动");
    return IpcValue{Json("http://127.0.0.1:" + std::to_string(endpoint->port) + "/youtube/" + id)};
}

IpcResult get_extension_import_token(const CommandCall&) {
    auto endpoint = extension_server::endpoint();
    if (!endpoint) return make_error("插件导入通道未启动");
    Json record = Json::object();
    record["token"] = endpoint->token;
    record["port"] = endpoint->port;
    return IpcValue{Json(json::dump(record))};
}

}  // namespace vantle::app::commands
